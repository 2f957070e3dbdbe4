// The playlist file and its mirror in the list: loading, clearing, deleting.
#include "playlist/playlistfile.h"
#include "playlist/playlistmodel.h"
#include "playlist/rowtext.h"
#include "windowfixture.h"

#include "app/playlistview.h"
#include <QAbstractItemModelTester>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <sys/stat.h>

namespace {

// Follows a playlist from its bytes on disk to the numbered rows, the count and the label, and
// checks that each operation keeps them in step. Most tests put given bytes in a temporary
// directory, build the window over it, act through its widgets, then compare the file, the rows
// and the recorded dialogs. The later tests drive PlaylistFile and PlaylistModel directly, where
// exact bytes, indexes or model signals matter. Comparing the raw file matters throughout, since
// the rows show only names and would hide a damaged path.
const QString countPrefix = QStringLiteral("Завантажено файлів: ");
// Expected when a playlist exists but has no lines, and after a deletion that leaves none; a
// missing playlist or the clear button does not bring it up.
const QString emptyText = QStringLiteral("Файлів у плейлісті не знайдено!");

} // namespace

class TestPlaylist : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void load_data();
    void load();
    void missingFileIsCreatedSilently();
    void unreadableFileIsLeftAlone_data();
    void unreadableFileIsLeftAlone();
    void clearKeepsPlaying();
    void deleteEntry_data();
    void deleteEntry();
    void failedDeleteChangesNothing();
    void readEntry_data();
    void readEntry();
    void appendAfterLastLineWithoutEnd();
    void modelIsConsistent();
};

// A row is its position plus one, then the part of the line after the last slash: "/x/y/z.mp3" on
// the third line becomes "3. z.mp3".
void TestPlaylist::load_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("rows");

    QTest::newRow("empty") << QByteArray() << QStringList();
    QTest::newRow("one line") << QByteArray("/music/a.mp3\n") << QStringList{"1. a.mp3"};
    QTest::newRow("three lines") << QByteArray("/m/a.mp3\n/m/b c.mp3\n/x/y/z.mp3\n")
                                 << QStringList{"1. a.mp3", "2. b c.mp3", "3. z.mp3"};
    // Empty lines are entries too, so row numbers stay equal to line numbers. The three line ends
    // here make three rows, and nothing is counted after the last one.
    QTest::newRow("empty lines") << QByteArray("\n/m/a.mp3\n\n")
                                 << QStringList{"1. ", "2. a.mp3", "3. "};
    QTest::newRow("no slash") << QByteArray("song.mp3\n") << QStringList{"1. song.mp3"};
    QTest::newRow("trailing slash") << QByteArray("/music/\n") << QStringList{"1. "};
    QTest::newRow("CRLF") << QByteArray("/m/a.mp3\r\n/m/b.mp3\r\n")
                          << QStringList{"1. a.mp3", "2. b.mp3"};
    QTest::newRow("no final line end")
        << QByteArray("/m/a.mp3\n/m/b.mp3") << QStringList{"1. a.mp3", "2. b.mp3"};
    QTest::newRow("Cyrillic") << QByteArray("/музика/пісня.mp3\n") << QStringList{"1. пісня.mp3"};
    // Each invalid byte is shown as one replacement character. This affects the row only: load()
    // also checks that the file keeps its bytes.
    QTest::newRow("non-UTF-8") << QByteArray("/m/\xff\xfe.mp3\n")
                               << QStringList{QStringLiteral("1. \uFFFD\uFFFD.mp3")};
    // The length is given because a plain C string would stop at the NUL after four bytes: the
    // first line has 11 bytes and the second 9, with their ends.
    QTest::newRow("NUL byte") << QByteArray("/m/a\0b.mp3\n/m/c.mp3\n", 20)
                              << QStringList{QStringLiteral("1. a") + QChar(0) +
                                                 QStringLiteral("b.mp3"),
                                             "2. c.mp3"};
    QByteArray junk;
    // 131 is odd, so every 256 steps go through all byte values once; the 4096 bytes hold each
    // value 16 times. Line feeds become 'x' to keep the junk on one line. The last byte is 132,
    // not a carriage return, so none is stripped before the line end.
    for (int i = 0; i < 4096; ++i)
        junk += char((i * 131 + 7) % 256 == '\n' ? 'x' : (i * 131 + 7) % 256);
    QTest::newRow("binary junk") << junk + "\n/m/a.mp3\n"
                                 << QStringList{RowText(0, RowName(junk)), "2. a.mp3"};
    // A name of 1048576 bytes must stay one row, not be cut or split at some buffer size, and the
    // next line must still be row 2.
    const QByteArray longName(1 << 20, 'n');
    QTest::newRow("1 MB line") << "/m/" + longName + "\n/m/b.mp3\n"
                               << QStringList{RowText(0, longName), "2. b.mp3"};
}

void TestPlaylist::load()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, rows);

    WindowFixture fixture(content);
    QCOMPARE(fixture.rows(), rows);
    QCOMPARE(fixture.window->fileCount(), rows.size());
    if (rows.isEmpty()) {
        QCOMPARE(fixture.dialogs.texts(), QStringList{emptyText});
        QCOMPARE(fixture.window->Label4->text(), QString());
    } else {
        QVERIFY(fixture.dialogs.messages.isEmpty());
        QCOMPARE(fixture.window->Label4->text(), countPrefix + QString::number(rows.size()));
    }
    // Loading only reads: CRLF ends, a missing final end and invalid bytes all stay as they were.
    QCOMPARE(fixture.playlistContent(), content);
    QCOMPARE(fixture.window->fileMask(), QStringLiteral("*.mp3"));
}

void TestPlaylist::missingFileIsCreatedSilently()
{
    WindowFixture fixture({}, false);
    QVERIFY(fixture.dialogs.messages.isEmpty());
    QCOMPARE(fixture.rows(), QStringList());
    QCOMPARE(fixture.window->Label4->text(), QString());
    QCOMPARE(fixture.playlistContent(), QByteArray());
}

void TestPlaylist::unreadableFileIsLeftAlone_data()
{
    QTest::addColumn<bool>("asDirectory");
    QTest::newRow("directory of that name") << true;
    QTest::newRow("no read permission") << false;
}

void TestPlaylist::unreadableFileIsLeftAlone()
{
    QFETCH(bool, asDirectory);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString playlist = dir.filePath(QStringLiteral("o_playlist.ini"));
    if (asDirectory) {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("o_playlist.ini")));
    } else {
        if (::geteuid() == 0) {
            // Root reads files whatever their permissions: run this case as an unprivileged user.
            QProcess child;
            // Runs this same program again for this one data row under an unprivileged user id.
            // The child's effective id is not 0, so it skips this branch and does the real check
            // instead of starting another child.
            child.start(QStringLiteral("setpriv"),
                        {"--reuid=65534", "--regid=65534", "--clear-groups",
                         QCoreApplication::applicationFilePath(),
                         "unreadableFileIsLeftAlone:no read permission"});
            if (!child.waitForStarted())
                QSKIP("setpriv is not available to drop root privileges");
            QVERIFY(child.waitForFinished(60000));
            // The child's output becomes the failure message, so the check that failed inside it
            // can be seen here.
            QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                     child.readAllStandardOutput().constData());
            return;
        }
        QFile file(playlist);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("/m/a.mp3\n");
        file.close();
        // Permissions go last, after the content is written. The size can still be read later, as
        // that needs access to the directory, not to the file.
        QVERIFY(::chmod(QFile::encodeName(playlist).constData(), 0) == 0);
    }

    // Declared before the window, which reports to it, so that it is destroyed after the window.
    RecordingDialogs dialogs;
    TForm1 window(std::make_unique<ScriptedMediaDevice>(), dialogs, QFile::encodeName(dir.path()));
    QCOMPARE(dialogs.messages.size(), 1);
    QVERIFY2(dialogs.messages[0].text.contains(playlist), qPrintable(dialogs.messages[0].text));
    QCOMPARE(dialogs.messages[0].caption, TForm1::productTitle);
    QCOMPARE(window.fileCount(), 0);
    QCOMPARE(window.Label4->text(), QString());
    QCOMPARE(QFileInfo(playlist).isDir(), asDirectory);
    // The 9 bytes are "/m/a.mp3" and its line end, so the file was not emptied or replaced. A
    // directory's size depends on the file system and is not compared.
    if (!asDirectory)
        QCOMPARE(QFileInfo(playlist).size(), 9);
}

void TestPlaylist::clearKeepsPlaying()
{
    WindowFixture fixture("/m/a.mp3\n/m/b.mp3\n");
    fixture.window->selectRow(1);
    fixture.window->ListBox1DblClick();
    QCOMPARE(fixture.device->state(), ScriptedMediaDevice::State::Playing);
    // Drops the calls made to start playing, so the later comparison sees only what clearing
    // causes.
    fixture.device->calls.clear();

    fixture.window->BitBtn1->click();
    QCOMPARE(fixture.playlistContent(), QByteArray());
    QCOMPARE(fixture.rows(), QStringList());
    QCOMPARE(fixture.window->fileCount(), 0);
    // Clearing writes a count of 0 in the label, whereas loading an empty playlist leaves the
    // label blank.
    QCOMPARE(fixture.window->Label4->text(), countPrefix + QLatin1Char('0'));
    QCOMPARE(fixture.device->state(), ScriptedMediaDevice::State::Playing);
    QCOMPARE(fixture.device->calls, QStringList());
    QVERIFY(!QFile::exists(fixture.dir.filePath(QStringLiteral("o_temp.ini"))));
}

void TestPlaylist::deleteEntry_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QStringList>("messages");

    const QByteArray three("/m/a.mp3\n/m/b.mp3\n/m/c.mp3\n");
    QTest::newRow("middle") << three << 1 << QByteArray("/m/a.mp3\n/m/c.mp3\n") << QStringList();
    QTest::newRow("first") << three << 0 << QByteArray("/m/b.mp3\n/m/c.mp3\n") << QStringList();
    QTest::newRow("last") << three << 2 << QByteArray("/m/a.mp3\n/m/b.mp3\n") << QStringList();
    // With no row selected the key does nothing and says nothing, as long as the list has entries;
    // the "empty list" row below expects the message instead.
    QTest::newRow("none selected") << three << -1 << three << QStringList();
    QTest::newRow("only entry") << QByteArray("/m/a.mp3\n") << 0 << QByteArray()
                                << QStringList{emptyText};
    QTest::newRow("empty list") << QByteArray() << -1 << QByteArray() << QStringList{emptyText};
    // A deletion writes the remaining lines anew: each ends in a single line feed, whatever its
    // end was before, and the last one gains an end.
    QTest::newRow("CRLF, no final end") << QByteArray("/m/a.mp3\r\n/m/b.mp3\r\n/m/c.mp3") << 0
                                        << QByteArray("/m/b.mp3\n/m/c.mp3\n") << QStringList();
}

void TestPlaylist::deleteEntry()
{
    QFETCH(QByteArray, content);
    QFETCH(int, selected);
    QFETCH(QByteArray, after);
    QFETCH(QStringList, messages);

    WindowFixture fixture(content);
    // Loading empty content has already shown a message; it is dropped so that only those from the
    // deletion are compared.
    fixture.dialogs.messages.clear();
    fixture.window->selectRow(selected);
    fixture.window->ListBox1->setFocus();
    QTest::keyClick(fixture.window->ListBox1, Qt::Key_Delete);

    QCOMPARE(fixture.playlistContent(), after);
    QCOMPARE(fixture.dialogs.texts(), messages);
    // Counting line feeds gives the number of entries because every expected result ends its last
    // line.
    const int lines = int(after.count('\n'));
    QCOMPARE(fixture.window->fileCount(), lines);
    QCOMPARE(fixture.rows().size(), lines);
    if (lines > 0) {
        // The rows are renumbered: after the first of three is deleted, b.mp3 moves from "2. " to
        // "1. ".
        QCOMPARE(fixture.rows().first().left(3), QStringLiteral("1. "));
        QCOMPARE(fixture.window->Label4->text(), countPrefix + QString::number(lines));
    }
    QCOMPARE(fixture.window->selectedRow(), -1);
    QVERIFY(!QFile::exists(fixture.dir.filePath(QStringLiteral("o_temp.ini"))));
}

// A directory where the temporary file must go makes the deletion fail
// before anything is replaced: the playlist, the list and the count stay.
void TestPlaylist::failedDeleteChangesNothing()
{
    const QByteArray content("/m/a.mp3\n/m/b.mp3\n");
    WindowFixture fixture(content);
    QVERIFY(QDir(fixture.dir.path()).mkdir(QStringLiteral("o_temp.ini")));
    const QStringList rows = fixture.rows();

    // Deleting the first row would change the file, the row texts and the count, so a partial
    // update would show in one of the checks below.
    fixture.window->selectRow(0);
    QTest::keyClick(fixture.window->ListBox1, Qt::Key_Delete);

    QCOMPARE(fixture.dialogs.messages.size(), 1);
    const QString text = fixture.dialogs.messages[0].text;
    // The message must give both the path that failed and the system's reason, here that a
    // directory cannot be opened for writing.
    QVERIFY2(text.contains(fixture.dir.filePath(QStringLiteral("o_temp.ini"))), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Is a directory")), qPrintable(text));
    QCOMPARE(fixture.playlistContent(), content);
    QCOMPARE(fixture.rows(), rows);
    QCOMPARE(fixture.window->fileCount(), 2);
    QCOMPARE(fixture.window->Label4->text(), countPrefix + QLatin1Char('2'));
    // Tidying up after the failure must not remove what stood at the temporary path before.
    QVERIFY(QFileInfo(fixture.dir.filePath(QStringLiteral("o_temp.ini"))).isDir());
}

void TestPlaylist::readEntry_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("index");
    QTest::addColumn<QByteArray>("path");

    // One line of each kind: ended by a line feed, by CRLF, and not ended. Each must give the bare
    // path.
    const QByteArray three("/m/a.mp3\n/m/b.mp3\r\n/m/c.mp3");
    QTest::newRow("first") << three << 0 << QByteArray("/m/a.mp3");
    QTest::newRow("CRLF line") << three << 1 << QByteArray("/m/b.mp3");
    QTest::newRow("last without end") << three << 2 << QByteArray("/m/c.mp3");
    // Index 7 in a list of three gives the third path, not an error; with no lines at all the
    // result is an empty path.
    QTest::newRow("past the end reads the last") << three << 7 << QByteArray("/m/c.mp3");
    QTest::newRow("no lines") << QByteArray() << 0 << QByteArray();
    QTest::newRow("empty line") << QByteArray("\n/m/a.mp3\n") << 0 << QByteArray();
    // The path keeps its raw bytes, unlike the row text, because a replaced character would no
    // longer name the file on disk.
    QTest::newRow("non-UTF-8 bytes")
        << QByteArray("/m/\xff.mp3\n") << 0 << QByteArray("/m/\xff.mp3");
}

void TestPlaylist::readEntry()
{
    QFETCH(QByteArray, content);
    QFETCH(int, index);
    QFETCH(QByteArray, path);

    WindowFixture fixture(content);
    // A separate object over the fixture's directory, so it does its own load() before reading by
    // index.
    PlaylistFile playlist(QFile::encodeName(fixture.dir.path()));
    playlist.load();
    QCOMPARE(playlist.readEntry(index), path);
}

void TestPlaylist::appendAfterLastLineWithoutEnd()
{
    WindowFixture fixture("/m/a.mp3");
    PlaylistFile playlist(QFile::encodeName(fixture.dir.path()));
    playlist.load();
    playlist.append({"/n/b.mp3", "/n/c.mp3"});
    // The unfinished last line gets its end first; otherwise the old path and the first new one
    // would join into "/m/a.mp3/n/b.mp3".
    QCOMPARE(fixture.playlistContent(), QByteArray("/m/a.mp3\n/n/b.mp3\n/n/c.mp3\n"));
    QCOMPARE(playlist.lineCount(), 3);
    QCOMPARE(playlist.readEntry(0), QByteArray("/m/a.mp3"));
    // Reading by the new index works without another load(), so append() keeps the line positions
    // up to date as well as the count.
    QCOMPARE(playlist.readEntry(2), QByteArray("/n/c.mp3"));

    // A playlist removed since it was loaded is not recreated by an append.
    QVERIFY(QFile::remove(QFile::decodeName(fixture.playlistPath())));
    QVERIFY_THROWS_EXCEPTION(EInOutError, playlist.append({"/n/d.mp3"}));
    QVERIFY(!QFile::exists(QFile::decodeName(fixture.playlistPath())));
}

void TestPlaylist::modelIsConsistent()
{
    PlaylistModel model;
    // Attached while the model is still empty, so it watches every change below and reports a
    // wrong signal or row count as a test failure.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    NameList names;
    names.append("a.mp3");
    names.append("b.mp3");
    model.setNames(std::move(names));
    model.appendNames({"c.mp3"});
    QCOMPARE(model.rowCount(), 3);
    // The number comes from the row, not from the stored name: index 2 gives "3. ", also for a
    // name appended after setNames().
    QCOMPARE(model.data(model.index(2)).toString(), QStringLiteral("3. c.mp3"));
    QCOMPARE(model.data(model.index(0), Qt::SizeHintRole).toSize().height(), 13);
    model.clear();
    QCOMPARE(model.rowCount(), 0);
}

// The window tests need widgets, so the program runs with a full application object.
QTEST_MAIN(TestPlaylist)
#include "tst_playlist.moc"
