// The playlist's folder moved away while the playlist is open, and another
// folder made under its name with a playlist of its own (another player's):
// nothing that sits at the old path is read or written.
#include "folderwithoutxattrs.h"
#include "recordingdialogs.h"
#include "scripteddevice.h"

#include "app/tform1.h"
#include "core/apperror.h"
#include "playlist/appendrecord.h"
#include "playlist/playlistfile.h"
#include "playlist/playlistundo.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

namespace {

const QByteArray ownContent("/m/a.mp3\n/m/b.mp3\n");
const QByteArray otherContent("/n/1.mp3\n/n/2.mp3\n");

enum class Operation { Append, Clear, ClearKeeping, RemoveEntry, WriteEntries, Load, ReadEntry };

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

void run(Operation operation, PlaylistFile &playlist, PlaylistUndo &undo)
{
    switch (operation) {
    case Operation::Append:
        playlist.append({"/d/dropped.mp3"});
        break;
    case Operation::Clear:
        playlist.clear();
        break;
    case Operation::ClearKeeping:
        undo.clearKeeping();
        break;
    case Operation::RemoveEntry:
        playlist.removeEntry(0);
        break;
    case Operation::WriteEntries:
        playlist.adoptReplacement(playlist.writeEntries({"/r/x.mp3", "/r/y.mp3"}));
        break;
    case Operation::Load:
        playlist.load();
        break;
    case Operation::ReadEntry:
        playlist.readEntry(0);
        break;
    }
}

// The writes that follow a check of the folder, each with what the folder that
// took the old path holds and what the held folder holds once the write is done.
enum class Write {
    CreateEmpty,
    CutTornAppend,
    AppendMarkSideFile,
    KeepForUndo,
    KeepBeforeReplacing,
    Undo,
    DropUndo
};

struct WriteCase {
    Write write;
    QMap<QString, QByteArray> newFolder;
    QMap<QString, QByteArray> heldAfter;
};

QMap<QString, QByteArray> folderContent(const QString &path)
{
    QMap<QString, QByteArray> content;
    for (const QString &name : QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                    QDir::Hidden | QDir::System))
        content.insert(name, contentOf(path + u'/' + name));
    return content;
}

// Before any check: the held folder `folder` as the write needs it.
void prepare(Write write, const QString &folder, PlaylistFile &playlist, PlaylistUndo &undo)
{
    const QString playlistPath = folder + QStringLiteral("/o_playlist.ini");
    switch (write) {
    case Write::CreateEmpty:
        break;
    case Write::CutTornAppend: {
        // An append of "/m/b.mp3\n" cut short after two bytes, its mark in the side file.
        QVERIFY(writeFile(playlistPath, "/m/a.mp3\n/m"));
        struct stat info;
        QVERIFY(::stat(QFile::encodeName(playlistPath).constData(), &info) == 0);
        QVERIFY(writeFile(folder + QStringLiteral("/o_append.ini"),
                          AppendRecord{info.st_dev, info.st_ino, 9, 18}.text()));
        break;
    }
    case Write::AppendMarkSideFile:
        QVERIFY(writeFile(playlistPath, ownContent));
        playlist.load();
        break;
    case Write::KeepForUndo:
    case Write::KeepBeforeReplacing:
        QVERIFY(writeFile(playlistPath, ownContent));
        playlist.load();
        break;
    case Write::Undo:
    case Write::DropUndo:
        QVERIFY(writeFile(playlistPath, ownContent));
        playlist.load();
        QVERIFY(undo.clearKeeping());
        if (write == Write::DropUndo)
            playlist.append({"/d/added.mp3"}); // the kept list no longer applies
        break;
    }
}

void perform(Write write, PlaylistFile &playlist, PlaylistUndo &undo)
{
    switch (write) {
    case Write::CreateEmpty:
    case Write::CutTornAppend:
        playlist.load();
        break;
    case Write::AppendMarkSideFile:
        playlist.append({"/d/dropped.mp3"});
        break;
    case Write::KeepForUndo:
        undo.clearKeeping();
        break;
    case Write::KeepBeforeReplacing:
        undo.keepBeforeReplacing();
        break;
    case Write::Undo:
        undo.restore();
        break;
    case Write::DropUndo:
        undo.dropIfStale();
        break;
    }
}

} // namespace

Q_DECLARE_METATYPE(Operation)
Q_DECLARE_METATYPE(WriteCase)

class TestMovedFolder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void nothingAtTheOldPathIsTouched_data();
    void nothingAtTheOldPathIsTouched();
    void folderInPlaceIsUsedAsBefore();
    void writesAfterTheCheckLandInTheHeldFolder_data();
    void writesAfterTheCheckLandInTheHeldFolder();
    void windowAddsNothingToTheNewFolder();
};

void TestMovedFolder::nothingAtTheOldPathIsTouched_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::newRow("append (an import, a drop)") << Operation::Append;
    QTest::newRow("clear") << Operation::Clear;
    QTest::newRow("clear keeping the list") << Operation::ClearKeeping;
    QTest::newRow("delete an entry") << Operation::RemoveEntry;
    QTest::newRow("replace the paths") << Operation::WriteEntries;
    QTest::newRow("load") << Operation::Load;
    QTest::newRow("read an entry") << Operation::ReadEntry;
}

void TestMovedFolder::nothingAtTheOldPathIsTouched()
{
    QFETCH(Operation, operation);
    QTemporaryDir parent;
    QVERIFY(parent.isValid());
    const QString folder = parent.filePath(QStringLiteral("X"));
    const QString moved = parent.filePath(QStringLiteral("X.old"));
    QVERIFY(QDir().mkdir(folder));
    QVERIFY(writeFile(folder + QStringLiteral("/o_playlist.ini"), ownContent));

    PlaylistFile playlist(QFile::encodeName(folder));
    PlaylistUndo undo(playlist);
    QCOMPARE(playlist.load().names.size(), 2);
    QVERIFY(playlist.isFolderInPlace());

    QVERIFY(QDir().rename(folder, moved));
    QVERIFY(QDir().mkdir(folder));
    QVERIFY(writeFile(folder + QStringLiteral("/o_playlist.ini"), otherContent));
    QVERIFY(!playlist.isFolderInPlace());

    try {
        run(operation, playlist, undo);
        QFAIL("no error raised");
    } catch (const EInOutError &error) {
        QVERIFY2(error.text().contains(QStringLiteral("переміщено або замінено іншою")),
                 qPrintable(error.text()));
        QVERIFY2(error.text().contains(folder), qPrintable(error.text()));
    }
    QCOMPARE(contentOf(folder + QStringLiteral("/o_playlist.ini")), otherContent);
    QCOMPARE(contentOf(moved + QStringLiteral("/o_playlist.ini")), ownContent);
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{"o_playlist.ini"});
    QCOMPARE(QDir(moved).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{"o_playlist.ini"});
}

void TestMovedFolder::writesAfterTheCheckLandInTheHeldFolder_data()
{
    const QByteArray otherUndo("/n/kept.mp3\n");
    QTest::addColumn<WriteCase>("writeCase");
    QTest::newRow("the missing playlist created")
        << WriteCase{Write::CreateEmpty, {}, {{"o_playlist.ini", ""}}};
    QTest::newRow("a torn append cut off")
        << WriteCase{Write::CutTornAppend, {}, {{"o_playlist.ini", "/m/a.mp3\n"}}};
    QTest::newRow("the append's mark beside the playlist") << WriteCase{
        Write::AppendMarkSideFile, {}, {{"o_playlist.ini", ownContent + "/d/dropped.mp3\n"}}};
    QTest::newRow("the list kept for the undo")
        << WriteCase{Write::KeepForUndo,
                     {{"o_playlist.ini", otherContent}},
                     {{"o_playlist.ini", ""}, {"o_playlist.ini.undo", ownContent}}};
    QTest::newRow("the list kept before a tidy-up")
        << WriteCase{Write::KeepBeforeReplacing,
                     {{"o_playlist.ini", otherContent}},
                     {{"o_playlist.ini", ownContent}, {"o_playlist.ini.undo", ownContent}}};
    QTest::newRow("the kept list brought back") << WriteCase{
        Write::Undo, {{"o_playlist.ini.undo", otherUndo}}, {{"o_playlist.ini", ownContent}}};
    QTest::newRow("a kept list that no longer applies removed")
        << WriteCase{Write::DropUndo,
                     {{"o_playlist.ini.undo", otherUndo}},
                     {{"o_playlist.ini", "/d/added.mp3\n"}}};
}

// The folder is swapped for another right after one of the checks that it
// is in place, each check in turn: what follows is done in the held folder,
// or refused, and the folder now at the path is never touched. Where no
// extended attributes are kept, the append's mark goes into a file beside
// the playlist, so that every write here is one in the folder.
void TestMovedFolder::writesAfterTheCheckLandInTheHeldFolder()
{
    QFETCH(WriteCase, writeCase);
    FolderWithoutXattrs parent;
    if (!parent.isValid())
        QSKIP(parent.skipReason().constData());
    const QString folder = QFile::decodeName(parent.path()) + QStringLiteral("/X");
    const QString moved = folder + QStringLiteral(".old");
    bool swapped = true;
    for (int swapAt = 1; swapped; ++swapAt) {
        QVERIFY(QDir().mkdir(folder));
        PlaylistFile playlist(QFile::encodeName(folder));
        PlaylistUndo undo(playlist);
        prepare(writeCase.write, folder, playlist, undo);
        swapped = false;
        int checks = 0;
        playlist.setFolderCheckHook([&] {
            if (++checks != swapAt)
                return;
            QVERIFY(QDir().rename(folder, moved));
            QVERIFY(QDir().mkdir(folder));
            for (auto it = writeCase.newFolder.cbegin(); it != writeCase.newFolder.cend(); ++it)
                QVERIFY(writeFile(folder + u'/' + it.key(), it.value()));
            swapped = true;
        });
        bool done = true;
        try {
            perform(writeCase.write, playlist, undo);
        } catch (const EInOutError &error) {
            QVERIFY2(swapped, qPrintable(error.text()));
            done = false;
        }
        playlist.setFolderCheckHook({});
        const QString where = QStringLiteral("swapped at check %1").arg(swapAt);
        if (!swapped) {
            QCOMPARE(folderContent(folder), writeCase.heldAfter); // as it is with no swap
            break;
        }
        QVERIFY2(folderContent(folder) == writeCase.newFolder, qPrintable(where));
        if (done)
            QVERIFY2(folderContent(moved) == writeCase.heldAfter, qPrintable(where));
        QVERIFY(QDir(folder).removeRecursively());
        QVERIFY(QDir(moved).removeRecursively());
    }
}

// Renamed back, the folder is the one the playlist was opened in again.
void TestMovedFolder::folderInPlaceIsUsedAsBefore()
{
    QTemporaryDir parent;
    QVERIFY(parent.isValid());
    const QString folder = parent.filePath(QStringLiteral("X"));
    QVERIFY(QDir().mkdir(folder));
    QVERIFY(writeFile(folder + QStringLiteral("/o_playlist.ini"), ownContent));
    PlaylistFile playlist(QFile::encodeName(folder));
    playlist.load();
    QVERIFY(QDir().rename(folder, folder + QStringLiteral(".old")));
    QVERIFY(QDir().rename(folder + QStringLiteral(".old"), folder));
    QVERIFY(playlist.isFolderInPlace());
    playlist.append({"/d/dropped.mp3"});
    QCOMPARE(contentOf(folder + QStringLiteral("/o_playlist.ini")),
             QByteArray("/m/a.mp3\n/m/b.mp3\n/d/dropped.mp3\n"));
}

// The window whose folder was replaced under it: a playlist added to the list
// goes nowhere, and the user is told why.
void TestMovedFolder::windowAddsNothingToTheNewFolder()
{
    QTemporaryDir parent;
    QVERIFY(parent.isValid());
    const QString folder = parent.filePath(QStringLiteral("X"));
    const QString moved = parent.filePath(QStringLiteral("X.old"));
    QVERIFY(QDir().mkdir(folder));
    QVERIFY(writeFile(folder + QStringLiteral("/o_playlist.ini"), ownContent));
    const QString added = parent.filePath(QStringLiteral("added.m3u8"));
    QVERIFY(writeFile(added, "/d/dropped.mp3\n"));
    RecordingDialogs dialogs;
    TForm1 window(std::make_unique<ScriptedMediaDevice>(), dialogs, QFile::encodeName(folder));
    QCOMPARE(window.fileCount(), 2);

    QVERIFY(QDir().rename(folder, moved));
    QVERIFY(QDir().mkdir(folder));
    QVERIFY(writeFile(folder + QStringLiteral("/o_playlist.ini"), otherContent));
    // As the drop and the menu run it: through the window's error report.
    window.guarded([&] { window.ImportPlaylists({QFile::encodeName(added)}); });
    QTRY_VERIFY(!window.isImporting()); // read on a worker, appended from the event loop

    QCOMPARE(contentOf(folder + QStringLiteral("/o_playlist.ini")), otherContent);
    QCOMPARE(contentOf(moved + QStringLiteral("/o_playlist.ini")), ownContent);
    QCOMPARE(dialogs.messages.size(), 1);
    QVERIFY2(dialogs.messages[0].text.contains(QStringLiteral("переміщено або замінено іншою")),
             qPrintable(dialogs.messages[0].text));
}

QTEST_MAIN(TestMovedFolder)
#include "tst_movedfolder.moc"
