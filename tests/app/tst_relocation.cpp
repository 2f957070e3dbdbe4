// Entries whose files were moved, found again under a picked folder from the
// list's context menu and, once the user agrees, given their new paths.
#include "playlist/relocationjob.h"
#include "windowfixture.h"

#include "app/playlistview.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

namespace {

// Runs the window's search for moved files from end to end, on real but empty files in a temporary
// tree and with dialog replies set beforehand. A case writes its files, opens a window on a
// playlist that names a folder which is gone, sets folderReply and askReply, and calls
// FindMovedItemClick. The folder is asked for within that call, while the outcome comes later from
// the event loop, so the cases wait for a recorded question or message before they compare the
// playlist file byte for byte.
const QString countPrefix = QStringLiteral("Завантажено файлів: ");

// A music tree of the test's own, beside the window's home folder.
class Tree {
public:
    QByteArray path(const QByteArray &relative) const
    {
        // Bytes in the file system's encoding, as they stand in the playlist. An empty relative
        // path gives the tree's root with a slash at its end, which the tests use as the folder
        // reply.
        return QFile::encodeName(dir.path()) + '/' + relative;
    }
    bool write(const QByteArray &relative) const
    {
        const QString name = QFile::decodeName(path(relative));
        // Opening a file creates it but not its folders, so these come first; mkpath also succeeds
        // when they are already there.
        QDir().mkpath(QFileInfo(name).path());
        QFile file(name);
        return file.open(QIODevice::WriteOnly);
    }

    // Removes the tree when it goes out of scope. The tests declare the Tree before the fixture,
    // so the files outlast the window that searches them.
    QTemporaryDir dir;
};

// The playlist: a file that is where it says, then two that were moved.
QByteArray playlistOf(const Tree &tree, const QByteArray &oldTop)
{
    // Called with the old top it gives the starting file, with the new top the expected one, so a
    // comparison also covers the order of lines and the last newline.
    return tree.path("kept/here.mp3") + '\n' + oldTop + "/Artist/Album/one.mp3\n" + oldTop +
           "/Artist/two.mp3\n";
}

} // namespace

class TestRelocation : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void foundEntriesAreReplaced_data();
    void foundEntriesAreReplaced();
    void fileLeftAsItWas_data();
    void fileLeftAsItWas();
    void refusedWhileImporting();
    void askedOnceAnOpenBoxCloses();
};

void TestRelocation::foundEntriesAreReplaced_data()
{
    QTest::addColumn<QByteArray>("newTop");
    QTest::newRow("moved tree") << QByteArray("moved/Music");
    // Here not even the name of the top folder survives: only the tail from Artist on is shared
    // with the old paths.
    QTest::newRow("renamed top folder") << QByteArray("Музика");
}

void TestRelocation::foundEntriesAreReplaced()
{
    QFETCH(QByteArray, newTop);
    Tree tree;
    QVERIFY(tree.write("kept/here.mp3"));
    QVERIFY(tree.write(newTop + "/Artist/Album/one.mp3"));
    QVERIFY(tree.write(newTop + "/Artist/two.mp3"));
    WindowFixture fixture(playlistOf(tree, "/gone/Music"));
    TForm1 &window = *fixture.window;
    // The last row, so that the selection can be seen to survive the replacement and the Delete
    // further down takes two.mp3.
    window.selectRow(2);
    const QStringList rowsBefore = fixture.rows();
    fixture.dialogs.folderReply = tree.path("");
    fixture.dialogs.askReply = true;

    window.FindMovedItemClick();

    QCOMPARE(fixture.dialogs.prompts, QStringList{"Оберіть теку"});
    QTRY_COMPARE_WITH_TIMEOUT(fixture.dialogs.questions.size(), 1, 10000);
    // The entry kept/here.mp3 is where it says and counts in neither number.
    QCOMPARE(fixture.dialogs.questions.first().text,
             QStringLiteral("Можна знайти знову: 2.\rЛишаються відсутніми: 0.\r"
                            "Замінити шляхи в плейлісті?"));
    QCOMPARE(fixture.playlistContent(), playlistOf(tree, tree.path(newTop)));
    QCOMPARE(fixture.rows(), rowsBefore);
    QCOMPARE(window.fileCount(), 3);
    QCOMPARE(window.Label4->text(), countPrefix + QLatin1Char('3'));
    QCOMPARE(window.selectedRow(), 2);
    QVERIFY(fixture.dialogs.messages.isEmpty());
    // The line index follows the new file: the list takes edits at once.
    window.ListBox1KeyDown(Qt::Key_Delete);
    // Row 2 was the third line, so just two.mp3 goes and the other two lines keep their bytes.
    QCOMPARE(fixture.playlistContent(),
             tree.path("kept/here.mp3") + '\n' + tree.path(newTop) + "/Artist/Album/one.mp3\n");
}

// A search that ends while a box is open keeps its question until the box
// closes; until the user answers, the list takes no other edit.
void TestRelocation::askedOnceAnOpenBoxCloses()
{
    Tree tree;
    QVERIFY(tree.write("kept/here.mp3"));
    QVERIFY(tree.write("new/Artist/Album/one.mp3"));
    QVERIFY(tree.write("new/Artist/two.mp3"));
    WindowFixture fixture(playlistOf(tree, "/gone/Music"));
    TForm1 &window = *fixture.window;
    fixture.dialogs.folderReply = tree.path("");
    fixture.dialogs.askReply = true;
    auto *job = window.findChild<RelocationJob *>();
    QVERIFY(job);
    // Has to listen before the click, or a quick search could end unseen.
    QSignalSpy searched(job, &RelocationJob::finished);
    // Starts as the failing value: if the box never opens, or the wait inside it gives up early,
    // the check below still fails.
    bool listTookEdits = true;
    fixture.dialogs.whileShown = [&](const RecordingDialogs::Message &) {
        QTRY_COMPARE_WITH_TIMEOUT(searched.size(), 1, 10000);
        // Lets whatever the end of the search has queued run while the box is still open, where a
        // question asked too early would show.
        QCoreApplication::processEvents();
        listTookEdits = !window.isListBusy();
    };

    window.FindMovedItemClick();
    // The key opens a message box, and the call returns once that box is closed; by then the
    // search has ended within it.
    QTest::keyClick(window.ListBox1, Qt::Key_Space);

    QCOMPARE(fixture.dialogs.texts(), QStringList{"probel"});
    QVERIFY(!listTookEdits);
    QTRY_COMPARE_WITH_TIMEOUT(fixture.dialogs.questions.size(), 1, 10000);
    QCOMPARE(fixture.dialogs.questions.first().text,
             QStringLiteral("Можна знайти знову: 2.\rЛишаються відсутніми: 0.\r"
                            "Замінити шляхи в плейлісті?"));
    QCOMPARE(fixture.playlistContent(), playlistOf(tree, tree.path("new")));
    QVERIFY(!window.isListBusy());
}

void TestRelocation::fileLeftAsItWas_data()
{
    QTest::addColumn<QByteArrayList>("moved"); // the tree's files besides kept/here.mp3
    QTest::addColumn<bool>("askReply");
    QTest::addColumn<QStringList>("questions");
    QTest::addColumn<QStringList>("messages");

    // Only one.mp3 is in the tree, so of the two lost entries one is found and one stays missing;
    // the answer no must leave the file alone.
    QTest::newRow("declined") << QByteArrayList{"new/Artist/Album/one.mp3"} << false
                              << QStringList{"Можна знайти знову: 1.\rЛишаються відсутніми: 1.\r"
                                             "Замінити шляхи в плейлісті?"}
                              << QStringList{};
    QTest::newRow("nothing found")
        << QByteArrayList{} << true << QStringList{}
        << QStringList{"Переміщених файлів не знайдено.\rЛишаються відсутніми: 2."};
}

void TestRelocation::fileLeftAsItWas()
{
    QFETCH(QByteArrayList, moved);
    QFETCH(bool, askReply);
    QFETCH(QStringList, questions);
    QFETCH(QStringList, messages);
    Tree tree;
    QVERIFY(tree.write("kept/here.mp3"));
    for (const QByteArray &file : moved)
        QVERIFY(tree.write(file));
    const QByteArray content = playlistOf(tree, "/gone/Music");
    WindowFixture fixture(content);
    fixture.dialogs.folderReply = tree.path("");
    fixture.dialogs.askReply = askReply;

    fixture.window->FindMovedItemClick();

    // Adding the two counts lets one wait serve both rows, whether the search ends in a question
    // or in a message.
    QTRY_COMPARE_WITH_TIMEOUT(fixture.dialogs.questions.size() + fixture.dialogs.messages.size(), 1,
                              10000);
    QStringList asked;
    for (const auto &question : fixture.dialogs.questions)
        asked << question.text;
    QCOMPARE(asked, questions);
    QCOMPARE(fixture.dialogs.texts(), messages);
    QCOMPARE(fixture.playlistContent(), content);
}

void TestRelocation::refusedWhileImporting()
{
    Tree tree;
    // Enough files that the import is still running when AddFolderToPlaylist returns, which the
    // test checks before it goes on.
    for (int i = 0; i < 50; ++i)
        QVERIFY(tree.write("music/" + QByteArray::number(i) + ".mp3"));
    // A 0.mp3 does lie in the picked folder, so a search that ran would have something to ask
    // about.
    WindowFixture fixture("/gone/Music/0.mp3\n");
    TForm1 &window = *fixture.window;
    fixture.dialogs.folderReply = tree.path("music");
    fixture.dialogs.askReply = true;

    window.AddFolderToPlaylist(tree.path("music"));
    QVERIFY(window.isImporting());
    window.FindMovedItemClick();
    QVERIFY(fixture.dialogs.prompts.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!window.isImporting(), 10000);
    // Gives a late question the time to appear before the test claims there was none.
    QTest::qWait(50);

    QVERIFY(fixture.dialogs.questions.isEmpty());
    // Just the start is compared, as the import adds its own entries after the old one.
    QVERIFY(fixture.playlistContent().startsWith("/gone/Music/0.mp3\n"));
}

QTEST_MAIN(TestRelocation)
#include "tst_relocation.moc"
