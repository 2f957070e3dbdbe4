// Playlists of other programs in the window: dropped on the list or picked from
// its context menu, their entries are appended; the list saved as an .m3u8.
#include "windowfixture.h"

#include "app/playlistview.h"
#include "playlist/folderimportjob.h"
#include "playlist/foreignplaylist.h"

#include <cerrno>
#include <cstring>
#include <QAction>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTest>
#include <QUrl>

namespace {

// Tests add the expected number to this and compare the whole text of Label4.
const QString countPrefix = QStringLiteral("Завантажено файлів: ");

// Files of the test's own, beside the window's home folder.
class Folder {
public:
    // The path is built as bytes, like playlistContent(), so a test can join it into an expected
    // playlist without any conversion.
    QByteArray path(const QByteArray &relative) const
    {
        return QFile::encodeName(dir.path()) + '/' + relative;
    }
    // Gives false when the file cannot be opened or is written short. QFile creates no folders, so
    // a file in a subfolder needs make() first. Empty content is fine: 0 bytes written equal a
    // size of 0.
    bool write(const QByteArray &relative, const QByteArray &content) const
    {
        QFile file(QFile::decodeName(path(relative)));
        return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
    }
    // Missing parent folders are created as well, and a folder that is already there counts as
    // success.
    bool make(const QByteArray &relative) const
    {
        return QDir().mkpath(QFile::decodeName(path(relative)));
    }

    // Removed from the disk, with all it holds, when the Folder goes out of scope.
    QTemporaryDir dir;
};

// A file that cannot be opened gives a marker text, so a comparison fails with a readable reason
// and never mistakes a missing file for an empty one.
QByteArray readFile(const QByteArray &path)
{
    QFile file(QFile::decodeName(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

std::unique_ptr<QMimeData> fileUrls(const QList<QByteArray> &paths)
{
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QByteArray &path : paths)
        urls << QUrl(QString::fromLatin1("file://" + path.toPercentEncoding("/")));
    data->setUrls(urls);
    return data;
}

// sendEvent() returns after the event has been handled, so the answer can be read from the event
// at once. The event goes to the viewport, the widget inside the list that gets the drags.
bool dragEnter(TForm1 &window, const QMimeData &data)
{
    QDragEnterEvent event(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.ListBox1->viewport(), &event);
    return event.isAccepted();
}

// A drop, after the drag has entered the list as it always does first.
bool drop(TForm1 &window, const QMimeData &data)
{
    // QApplication hands a drop to the widget that accepted the drag enter, so without this step
    // the drop would reach no one. The answer to the enter is not looked at here; tests that need
    // it call dragEnter() themselves.
    dragEnter(window, data);
    QDropEvent event(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.ListBox1->viewport(), &event);
    QCoreApplication::processEvents(); // what the drop adds follows its answer
    return event.isAccepted();
}

} // namespace

// Every test builds its own Folder and window, so none depends on what another left behind.
// Imports and saves end after the call that starts them, so the tests wait on isImporting(),
// isListBusy() or the dialogs' messages before they look at results.
class TestPlaylistImport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void droppedM3uAppendsItsLocalEntries();
    void mixedDropImportsAsBefore();
    void plsFromTheContextMenu();
    void unreadablePlaylistIsReportedAndNothingAppended();
    void savedAsM3u8AndReadBack();
    void savingLeavesOutWhatCannotBeReadBack();
    void playlistsAreRefusedWhileImporting();
    void longPlaylistGoesInAFewRowsAtATime();
};

// Sends the drop itself and does not use drop(), because drop() also runs the event loop, and then
// nothing could be said about the moment between the answer and the import.
void TestPlaylistImport::droppedM3uAppendsItsLocalEntries()
{
    Folder folder;
    // Seven entries. Three go in: the relative one, joined to the playlist's folder and freed of
    // its \r, the absolute one, and the file URL with %20 decoded. Four are skipped: two web
    // addresses, one playlist and one path of over ten million bytes. The message at the end must
    // count them as 2 + 1 + 0 + 1.
    QVERIFY(folder.write("list.m3u", QByteArray("#EXTM3U\n"
                                                "#EXTINF:12,Artist - Title\n"
                                                "rel/a.mp3\r\n"
                                                "/abs/b.mp3\n"
                                                "file:///abs/c%20d.mp3\n"
                                                "http://example.com/e.mp3\n"
                                                "other.pls\n"
                                                "https://example.com/f.mp3\n") +
                                         "/" + QByteArray(10 << 20, 'x') + ".mp3\n"));
    // One row is there beforehand, to show that the import appends and does not replace.
    WindowFixture fixture("/old/z.mp3\n");
    TForm1 &window = *fixture.window;
    const auto data = fileUrls({folder.path("list.m3u")});

    // The drop is answered before anything is added or said: a box shown while
    // the drop is still being handled keeps the drag source waiting beneath it.
    QVERIFY(dragEnter(window, *data));
    QDropEvent event(QPointF(20, 20), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.ListBox1->viewport(), &event);
    QVERIFY(event.isAccepted());
    QCOMPARE(fixture.dialogs.texts(), QStringList());
    QCOMPARE(fixture.playlistContent(), QByteArray("/old/z.mp3\n"));
    // Runs the event loop until the message comes. The import must already be over by then, which
    // the next check relies on.
    QTRY_COMPARE(fixture.dialogs.messages.size(), 1);

    QVERIFY(!window.isImporting());
    QCOMPARE(fixture.playlistContent(),
             "/old/z.mp3\n" + folder.path("rel/a.mp3") + "\n/abs/b.mp3\n/abs/c d.mp3\n");
    QCOMPARE(fixture.rows(), (QStringList{"1. z.mp3", "2. a.mp3", "3. b.mp3", "4. c d.mp3"}));
    QCOMPARE(window.fileCount(), 4);
    QCOMPARE(window.Label4->text(), countPrefix + QLatin1Char('4'));
    QCOMPARE(fixture.dialogs.texts(),
             QStringList{"Додано записів: 3.\rПропущено: 4 (адреси в мережі: 2, плейлісти: 1, "
                         "з розривом рядка: 0, задовгі шляхи: 1)."});
}

// A playlist dropped together with another file is not opened: neither its entry /abs/b.mp3 nor
// list.m3u itself becomes a row, only song.mp3.
void TestPlaylistImport::mixedDropImportsAsBefore()
{
    Folder folder;
    QVERIFY(folder.write("list.m3u", "/abs/b.mp3\n"));
    QVERIFY(folder.write("song.mp3", ""));
    WindowFixture fixture;
    TForm1 &window = *fixture.window;
    fixture.dialogs.messages.clear(); // the word that the playlist is empty

    QVERIFY(drop(window, *fileUrls({folder.path("list.m3u"), folder.path("song.mp3")})));
    // Waits up to ten seconds, twice the default of QTRY_VERIFY, for the import to end.
    QTRY_VERIFY_WITH_TIMEOUT(!window.isImporting(), 10000);

    QCOMPARE(fixture.playlistContent(), folder.path("song.mp3") + '\n');
    QCOMPARE(fixture.rows(), QStringList{"1. song.mp3"});
}

void TestPlaylistImport::plsFromTheContextMenu()
{
    Folder folder;
    // File2 stands before File1 in the text, yet first.mp3 must become the first row: the number
    // in the key sets the order. Its relative path is joined to the folder of the .pls file.
    QVERIFY(folder.write("radio.pls", "[playlist]\n"
                                      "File2=/music/second.ogg\n"
                                      "Title2=Second\n"
                                      "File1=first.mp3\n"
                                      "NumberOfEntries=2\n"));
    WindowFixture fixture("");
    TForm1 &window = *fixture.window;
    QStringList items;
    // The whole menu is compared, in order, so a new item has to be added to the expected list.
    // Actions without text, as separators are, appear there as empty strings.
    for (const QAction *action : window.PopupMenu1->actions())
        items << action->text();
    QCOMPARE(items,
             (QStringList{"Додати плейліст…", "Зберегти як плейліст…", "Знайти переміщені файли…",
                          "", "Вирівнювання гучності", "", "Повернути список", "Прибрати повтори",
                          "Прибрати відсутні файли"}));

    fixture.dialogs.messages.clear(); // the word that the playlist is empty
    // The reply has to be in place before the click, which asks for the file name.
    fixture.dialogs.openFileReply = folder.path("radio.pls");
    window.AddPlaylistItemClick();
    // Read on a worker and appended from the event loop; meanwhile the list takes no addition.
    QVERIFY(window.isImporting());
    QVERIFY(!window.ListBox1DragOver(*fileUrls({folder.path("radio.pls")})));
    QTRY_VERIFY(!window.isImporting());

    QCOMPARE(fixture.dialogs.filters, QStringList{"Плейлісти (*.m3u *.m3u8 *.pls)"});
    QCOMPARE(fixture.playlistContent(), folder.path("first.mp3") + "\n/music/second.ogg\n");
    QCOMPARE(fixture.rows(), (QStringList{"1. first.mp3", "2. second.ogg"}));
    QCOMPARE(window.Label4->text(), countPrefix + QLatin1Char('2'));
    // With nothing skipped the message ends after the first sentence; the counts in brackets that
    // droppedM3uAppendsItsLocalEntries() expects are left out.
    QCOMPARE(fixture.dialogs.texts(), QStringList{"Додано записів: 2."});
}

// Two ways for a read to fail: a file that does not exist and a folder with a playlist's name.
// Each gives one message with the path and the system's reason.
void TestPlaylistImport::unreadablePlaylistIsReportedAndNothingAppended()
{
    Folder folder;
    QVERIFY(folder.make("folder.m3u"));
    WindowFixture fixture("/old/z.mp3\n");
    TForm1 &window = *fixture.window;
    const QByteArray missing = folder.path("gone.m3u8");

    // The drop of a missing file is still accepted, since the failure shows only when the file is
    // read. The first import must end before the second is offered, because a running import
    // refuses playlists.
    QVERIFY(drop(window, *fileUrls({missing})));
    QTRY_VERIFY(!window.isImporting());
    window.ListBox1DragDrop(*fileUrls({folder.path("folder.m3u")}));
    QTRY_VERIFY(!window.isImporting());

    // The reason depends on the system's language, so the expected text is made with strerror()
    // too and not written out.
    const QString reason = QString::fromLocal8Bit(std::strerror(ENOENT));
    const QString folderReason = QString::fromLocal8Bit(std::strerror(EISDIR));
    QCOMPARE(fixture.dialogs.texts(),
             (QStringList{QStringLiteral("Не вдалося прочитати плейліст \"%1\": %2")
                              .arg(QString::fromUtf8(missing), reason),
                          QStringLiteral("Не вдалося прочитати плейліст \"%1\": %2")
                              .arg(QString::fromUtf8(folder.path("folder.m3u")), folderReason)}));
    QCOMPARE(fixture.playlistContent(), QByteArray("/old/z.mp3\n"));
    QCOMPARE(fixture.rows(), QStringList{"1. z.mp3"});
    QCOMPARE(window.fileCount(), 1);
}

void TestPlaylistImport::savedAsM3u8AndReadBack()
{
    // The bytes FF and FE never occur in UTF-8, so the third name cannot stand as plain text in an
    // .m3u8 and is expected as a file URL.
    const QList<QByteArray> entries{"/music/a.mp3", "/music/b c.mp3", "/music/\xff\xfe.mp3"};
    WindowFixture fixture(entries.join('\n') + '\n');
    Folder folder;
    // The name is given without an extension; the file must appear as saved.m3u8.
    fixture.dialogs.saveFileReply = folder.path("saved");

    fixture.window->SavePlaylistItemClick();
    // Written on a worker; meanwhile the list takes no edit.
    QVERIFY(fixture.window->isListBusy());
    QTRY_VERIFY(!fixture.window->isListBusy());

    QCOMPARE(fixture.dialogs.filters, QStringList{"Плейліст M3U8 (*.m3u8)"});
    // The picker opens where the playlist is kept, not at the root.
    QCOMPARE(fixture.dialogs.saveFileFolder, fixture.window->homeDir());
    const QByteArray target = folder.path("saved.m3u8");
    const QByteArray written = readFile(target);
    // Only the start of the URL is compared here. That its bytes are encoded rightly follows from
    // reading the file back below.
    QVERIFY2(written.startsWith("#EXTM3U\n/music/a.mp3\n/music/b c.mp3\nfile:///music/"),
             written.constData());
    // One line for the header and three for the entries, each ended by a newline.
    QCOMPARE(written.count('\n'), 4);
    QCOMPARE(ReadForeignPlaylist(target).paths, entries);
    QVERIFY(fixture.dialogs.messages.isEmpty());
}

// On reading, a relative entry is joined to the folder of the playlist file, so relative.mp3 would
// come back as another path. It is left out of the file and counted in the message.
void TestPlaylistImport::savingLeavesOutWhatCannotBeReadBack()
{
    WindowFixture fixture("/music/a.mp3\nrelative.mp3\n");
    Folder folder;
    // An .M3U in capitals counts as an extension, so nothing is added to the name.
    fixture.dialogs.saveFileReply = folder.path("Saved.M3U");

    fixture.window->SavePlaylistItemClick();
    QTRY_VERIFY(!fixture.window->isListBusy()); // written on a worker

    QCOMPARE(readFile(folder.path("Saved.M3U")), QByteArray("#EXTM3U\n/music/a.mp3\n"));
    QTRY_COMPARE(fixture.dialogs.texts(),
                 QStringList{"Пропущено записів, які не можна записати в плейліст: 1"});
}

void TestPlaylistImport::playlistsAreRefusedWhileImporting()
{
    Folder folder;
    QVERIFY(folder.make("music"));
    for (int i = 0; i < 50; ++i)
        QVERIFY(folder.write("music/" + QByteArray::number(i) + ".mp3", ""));
    QVERIFY(folder.write("list.m3u", "/abs/b.mp3\n"));
    // Starts with no permits, so the first acquire() blocks. It is declared before the window and
    // so outlives it, as the walk may still be waiting on it while the window is destroyed.
    QSemaphore walkGoesOn;
    WindowFixture fixture;
    // A failed check returns from the test early. The guard is declared after the window and so
    // runs before the window is destroyed, which lets a waiting walk go on and end.
    const auto release = qScopeGuard([&] { walkGoesOn.release(); });
    TForm1 &window = *fixture.window;
    fixture.dialogs.messages.clear(); // the word that the playlist is empty
    const auto playlist = fileUrls({folder.path("list.m3u")});
    fixture.dialogs.openFileReply = folder.path("list.m3u");
    // The walk waits at the music folder until the playlist has been offered every
    // way: the drop's processEvents() could otherwise let it end before the last.
    auto *job = window.findChild<FolderImportJob *>();
    QVERIFY(job);
    // Each call takes one permit, and one is released before the wait for the end, so a second
    // call would hold the walk until the time limit.
    job->setFolderProbe([&](const QByteArray &) { walkGoesOn.acquire(); });

    window.ListBox1DragDrop(*fileUrls({folder.path("music")}));
    QVERIFY(window.isImporting());
    // Four ways to offer the playlist: the drag, the drop, the window's own drop handler and the
    // menu item. The handler is called directly as well because a drop after a refused drag never
    // gets that far.
    QVERIFY(!dragEnter(window, *playlist));
    QVERIFY(!drop(window, *playlist));
    window.ListBox1DragDrop(*playlist);
    window.AddPlaylistItemClick();
    // The menu item must refuse before it asks for a file. A reply is set, so a picker opened here
    // would be answered and leave its trace in the prompts.
    QVERIFY(fixture.dialogs.prompts.isEmpty());
    QVERIFY(window.isImporting());
    walkGoesOn.release();
    QTRY_VERIFY_WITH_TIMEOUT(!window.isImporting(), 10000);

    QCOMPARE(fixture.rows().size(), 50);
    QVERIFY(!fixture.playlistContent().contains("/abs/b.mp3"));
    QVERIFY(fixture.dialogs.messages.isEmpty());
}

// The rows of a long playlist go in while it is appended, never a great many
// at once (each insert costs the window in proportion to the rows it adds).
void TestPlaylistImport::longPlaylistGoesInAFewRowsAtATime()
{
    Folder folder;
    QByteArray content = "#EXTM3U\n";
    // The paths need not exist: the import takes entries without looking for the files.
    for (int i = 0; i < 250000; ++i)
        content += "/m/" + QByteArray::number(i) + ".mp3\n";
    QVERIFY(folder.write("long.m3u", content));
    WindowFixture fixture("");
    TForm1 &window = *fixture.window;
    int largestInsert = 0;
    // Connected before the import starts, so that no insert is missed. Both row numbers are
    // inclusive, hence the + 1.
    connect(window.ListBox1->model(), &QAbstractItemModel::rowsInserted, this,
            [&](const QModelIndex &, int first, int last) {
                largestInsert = std::max(largestInsert, last - first + 1);
            });
    fixture.dialogs.openFileReply = folder.path("long.m3u");
    window.AddPlaylistItemClick();
    QTRY_VERIFY_WITH_TIMEOUT(!window.isImporting(), 30000);

    QCOMPARE(window.fileCount(), 250000);
    QCOMPARE(window.ListBox1->model()->rowCount(), 250000);
    QCOMPARE(window.Label4->text(), countPrefix + QStringLiteral("250000"));
    // With at most 100000 rows at a time, 250000 rows need three inserts or more.
    QVERIFY2(largestInsert <= 100000, qPrintable(QString::number(largestInsert)));
    // The last two entries in their order show that the parts were joined in sequence up to the
    // end.
    QVERIFY(fixture.playlistContent().endsWith("/m/249998.mp3\n/m/249999.mp3\n"));
}

// Supplies main() with a QApplication, which widgets need. The .moc is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestPlaylistImport)
#include "tst_playlistimport.moc"
