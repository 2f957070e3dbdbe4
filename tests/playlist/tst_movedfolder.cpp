// The playlist's folder moved away while the playlist is open, and another
// folder made under its name with a playlist of its own (another player's):
// nothing that sits at the old path is read or written.
#include "recordingdialogs.h"
#include "scripteddevice.h"

#include "app/tform1.h"
#include "core/apperror.h"
#include "playlist/playlistfile.h"
#include "playlist/playlistundo.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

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

} // namespace

Q_DECLARE_METATYPE(Operation)

class TestMovedFolder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void nothingAtTheOldPathIsTouched_data();
    void nothingAtTheOldPathIsTouched();
    void folderInPlaceIsUsedAsBefore();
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
