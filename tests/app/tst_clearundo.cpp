// The cleared list kept beside the playlist, beyond what tst_restorelist
// covers: Ctrl+Z from the list itself, what ends the kept list, a restart
// while the list stays empty, and a program killed between the steps of a
// clear or a restore, which leaves a whole playlist.
#include "recordingdialogs.h"
#include "scripteddevice.h"
#include "syscallfault.h"
#include "testfiles.h"
#include "windowfixture.h"

#include "app/playlistedits.h"
#include "app/playlistview.h"
#include "app/tform1.h"
#include "playlist/playlistmodel.h"
#include "playlist/playlistundo.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <sys/syscall.h>

namespace {

const QByteArray threeEntries("/m/a.mp3\n/m/b.mp3\n/m/c.mp3\n");
const QStringList threeRows{"1. a.mp3", "2. b.mp3", "3. c.mp3"};
const QString countPrefix = QStringLiteral("Завантажено файлів: ");
const QString clearedText =
    QStringLiteral("Список очищено. Повернути: Ctrl+Z або «Повернути список» у меню.");

// The child side of killedBetweenSteps(): a window on the playlist in the
// folder the variable names clears the list and restores it, and the process
// is killed at the step the second variable names.
constexpr char childHomeVariable[] = "OSTREL_UNDO_CHILD_HOME";
constexpr char childStepVariable[] = "OSTREL_UNDO_CHILD_STEP";

int runStepChild(int argc, char **argv)
{
    QApplication app(argc, argv);
    RecordingDialogs dialogs;
    TForm1 window(std::make_unique<ScriptedMediaDevice>(), dialogs, qgetenv(childHomeVariable));
    auto *edits = window.findChild<PlaylistEdits *>();
    if (!edits)
        return 2;
    const int killAt = qEnvironmentVariableIntValue(childStepVariable);
    edits->undo().setStepHook([killAt](PlaylistUndo::Step step) {
        if (int(step) == killAt)
            ::raise(SIGKILL);
    });
    window.BitBtn1->click();
    window.RestoreListItemClick();
    return 3; // never killed
}

// The child side of clearWhereNoSecondNameCanBeGivenSaysSo(): link() fails
// for the whole process, as on a file system without hard links; a window on
// the playlist in the folder the variable names clears the list and prints
// what it told the user.
constexpr char childNoLinkVariable[] = "OSTREL_UNDO_CHILD_NOLINK_HOME";

int runNoLinkChild(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (!FailSystemCall(__NR_link, EPERM) || !FailSystemCall(__NR_linkat, EPERM))
        return 2;
    RecordingDialogs dialogs;
    TForm1 window(std::make_unique<ScriptedMediaDevice>(), dialogs, qgetenv(childNoLinkVariable));
    window.BitBtn1->click();
    std::printf("%s\n", qPrintable(dialogs.texts().join(u'|')));
    return 0;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

QByteArray undoContent(const WindowFixture &fixture)
{
    return readFile(fixture.dir.filePath(QString::fromLatin1(PlaylistUndo::fileName)));
}

// Ctrl+Z reaches the window as a user's key press does: through its shortcut.
bool pressCtrlZ(TForm1 &window)
{
    window.show();
    QApplication::setActiveWindow(&window);
    if (!QTest::qWaitForWindowActive(&window))
        return false;
    window.ListBox1->setFocus();
    QTest::keyClick(window.ListBox1, Qt::Key_Z, Qt::ControlModifier);
    return true;
}

// Whether the list's menu offers "Повернути список" as it pops up.
bool restoreOffered(TForm1 &window)
{
    window.ListBox1ContextPopup(QPoint(5, 5));
    const bool enabled = window.RestoreListItem->isEnabled();
    window.PopupMenu1->hide();
    return enabled;
}

enum class Action { Clear, Restore, AddEntry, WriteOutside };

// What is done to the kept list's name between the clear and the undo.
enum class Tamper {
    HardLinkToAnother, // replaced by a second name of another file of the user's
    AnotherMovedIn,    // another file renamed over it
    SecondNameGiven    // the kept list itself, given a second name elsewhere
};

// As long as the kept list (threeEntries), so that only which file it is tells them apart.
const QByteArray othersContent("the user's notes, 27 bytes\n");

ino_t inodeOf(const QString &path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

} // namespace

Q_DECLARE_METATYPE(QList<Action>)
Q_DECLARE_METATYPE(Tamper)

class TestClearUndo : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void clearThenCtrlZRestores();
    void menuItemRestoresAndFollowsWhatCanBeRestored_data();
    void menuItemRestoresAndFollowsWhatCanBeRestored();
    void restoreSurvivesARestart();
    void somethingInTheKeptListsPlaceIsSaidFirst_data();
    void somethingInTheKeptListsPlaceIsSaidFirst();
    void clearWhereNoSecondNameCanBeGivenSaysSo();
    void keptListBesideAWholePlaylistIsNotOfferedAfterARestart_data();
    void keptListBesideAWholePlaylistIsNotOfferedAfterARestart();
    void killedBetweenSteps_data();
    void killedBetweenSteps();
    void undoFindsTheEntriesInPlay_data();
    void undoFindsTheEntriesInPlay();
    void onlyTheKeptFileIsBroughtBack_data();
    void onlyTheKeptFileIsBroughtBack();
    void tidyUpIsUndoneAfterARestart();
};

void TestClearUndo::clearThenCtrlZRestores()
{
    WindowFixture fixture(threeEntries);
    TForm1 &window = *fixture.window;
    window.BitBtn1->click();
    QCOMPARE(fixture.playlistContent(), QByteArray());
    QCOMPARE(fixture.rows(), QStringList());
    QCOMPARE(window.Label4->text(), countPrefix + "0");
    QCOMPARE(statusMessage(window), clearedText);
    QCOMPARE(undoContent(fixture), threeEntries);

    QVERIFY(pressCtrlZ(window));
    QCOMPARE(fixture.playlistContent(), threeEntries);
    QCOMPARE(fixture.rows(), threeRows);
    QCOMPARE(window.fileCount(), 3);
    QCOMPARE(window.Label4->text(), countPrefix + "3");
    QCOMPARE(statusMessage(window), QStringLiteral("Повернуто записів: 3."));
    QCOMPARE(undoContent(fixture), QByteArray("<none>"));

    // Once only: a second Ctrl+Z changes nothing more.
    window.selectRow(1);
    QVERIFY(pressCtrlZ(window));
    QCOMPARE(fixture.playlistContent(), threeEntries);
    QCOMPARE(fixture.rows(), threeRows);
    QCOMPARE(window.selectedRow(), 1);
    QVERIFY(fixture.dialogs.messages.isEmpty());

    // The restored list plays from its file.
    window.ListBox1DblClick();
    QCOMPARE(fixture.device->openedFile(), QByteArray("/m/b.mp3"));
}

// What happened to the list, whether the menu then offers the restore, and
// the file after the item is chosen.
void TestClearUndo::menuItemRestoresAndFollowsWhatCanBeRestored_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QList<Action>>("actions");
    QTest::addColumn<bool>("offered");
    QTest::addColumn<QByteArray>("after");
    // Whether the kept list is beside the playlist once the actions are done,
    // before anything looks at it.
    QTest::addColumn<bool>("kept");

    using A = QList<Action>;
    QTest::newRow("nothing cleared") << threeEntries << A{} << false << threeEntries << false;
    QTest::newRow("cleared") << threeEntries << A{Action::Clear} << true << threeEntries << true;
    QTest::newRow("cleared and restored")
        << threeEntries << A{Action::Clear, Action::Restore} << false << threeEntries << false;
    QTest::newRow("an empty list cleared again keeps what was cleared")
        << threeEntries << A{Action::Clear, Action::Clear} << true << threeEntries << true;
    QTest::newRow("an entry added since the clear")
        << threeEntries << A{Action::Clear, Action::AddEntry} << false << QByteArray("/n/new.mp3\n")
        << false;
    QTest::newRow("another program wrote the playlist since")
        << threeEntries << A{Action::Clear, Action::WriteOutside} << false
        << QByteArray("/o/other.mp3\n") << true;
    QTest::newRow("an empty list cleared")
        << QByteArray() << A{Action::Clear} << false << QByteArray() << false;
}

void TestClearUndo::menuItemRestoresAndFollowsWhatCanBeRestored()
{
    QFETCH(QByteArray, content);
    QFETCH(QList<Action>, actions);
    QFETCH(bool, offered);
    QFETCH(QByteArray, after);
    QFETCH(bool, kept);

    WindowFixture fixture(content);
    TForm1 &window = *fixture.window;
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    const QString added = elsewhere.filePath(QStringLiteral("added.m3u8"));
    QFile list(added);
    QVERIFY(list.open(QIODevice::WriteOnly) && list.write("/n/new.mp3\n") == 11);
    list.close();
    for (const Action action : actions) {
        if (action == Action::Clear)
            window.BitBtn1->click();
        else if (action == Action::Restore)
            window.RestoreListItemClick();
        else if (action == Action::AddEntry) {
            window.ImportPlaylists({QFile::encodeName(added)});
            QTRY_VERIFY(!window.isImporting()); // read on a worker
        } else
            fixture.writePlaylist("/o/other.mp3\n");
    }
    QCOMPARE(undoContent(fixture) != "<none>", kept);
    QCOMPARE(restoreOffered(window), offered);
    // As Ctrl+Z asks, whatever the menu showed.
    window.RestoreListItemClick();
    QCOMPARE(fixture.playlistContent(), after);
    QCOMPARE(window.fileCount(), after.count('\n'));
    QCOMPARE(fixture.rows().size(), after.count('\n'));
    QCOMPARE(undoContent(fixture), QByteArray("<none>"));
}

// A folder or a FIFO where the kept list belongs is not the program's to
// remove, so no list can be kept: "-" and "Прибрати повтори" say so and ask
// first. The answer "no" leaves the list; "yes" goes on without a kept list,
// and the thing in its place stays as it was.
void TestClearUndo::somethingInTheKeptListsPlaceIsSaidFirst_data()
{
    QTest::addColumn<bool>("fifo"); // else a folder
    QTest::addColumn<bool>("tidy"); // "Прибрати повтори", else "-"
    QTest::addColumn<bool>("agree");
    QTest::newRow("FIFO, -, no") << true << false << false;
    QTest::newRow("FIFO, -, yes") << true << false << true;
    QTest::newRow("folder, -, no") << false << false << false;
    QTest::newRow("folder, -, yes") << false << false << true;
    QTest::newRow("FIFO, remove repeats, no") << true << true << false;
    QTest::newRow("folder, remove repeats, yes") << false << true << true;
}

void TestClearUndo::somethingInTheKeptListsPlaceIsSaidFirst()
{
    QFETCH(bool, fifo);
    QFETCH(bool, tidy);
    QFETCH(bool, agree);
    const QByteArray withRepeat("/m/a.mp3\n/m/b.mp3\n/m/a.mp3\n");
    WindowFixture fixture(withRepeat);
    TForm1 &window = *fixture.window;
    const QString undoPath = fixture.dir.filePath(QString::fromLatin1(PlaylistUndo::fileName));
    const QByteArray undoBytes = QFile::encodeName(undoPath);
    QCOMPARE(fifo ? ::mkfifo(undoBytes.constData(), 0644) : ::mkdir(undoBytes.constData(), 0755),
             0);
    fixture.dialogs.messages.clear();
    fixture.dialogs.askReply = agree;

    if (tidy)
        window.RemoveRepeatsItemClick();
    else
        window.BitBtn1->click();

    QCOMPARE(fixture.dialogs.questions.size(), 1);
    const QString question = fixture.dialogs.questions[0].text;
    QVERIFY2(question.contains(undoPath), qPrintable(question));
    QVERIFY2(question.contains(QStringLiteral("не вдасться повернути")), qPrintable(question));
    QVERIFY2(question.endsWith(tidy ? QStringLiteral("Прибрати записи однаково?")
                                    : QStringLiteral("Очистити список однаково?")),
             qPrintable(question));
    const QByteArray after = !agree ? withRepeat : tidy ? QByteArray("/m/a.mp3\n/m/b.mp3\n") : "";
    QTRY_VERIFY(!window.isListBusy()); // a tidy-up is written on a worker
    QCOMPARE(fixture.playlistContent(), after);
    QCOMPARE(window.fileCount(), after.count('\n'));
    QCOMPARE(fixture.dialogs.texts(), QStringList());
    QVERIFY(window.StatusBar1->currentMessage() != clearedText);
    QVERIFY(!restoreOffered(window));
    struct stat there {};
    QCOMPARE(::lstat(undoBytes.constData(), &there), 0);
    QCOMPARE(fifo ? S_ISFIFO(there.st_mode) : S_ISDIR(there.st_mode), true);
}

// Where the playlist cannot get a second name (no hard links), the clear
// goes on and says that the list cannot come back, and why.
void TestClearUndo::clearWhereNoSecondNameCanBeGivenSaysSo()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString playlist = home.filePath(QStringLiteral("o_playlist.ini"));
    QFile file(playlist);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(threeEntries) == threeEntries.size());
    file.close();

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(childNoLinkVariable), home.path());
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitCode(), 0);
    const QString said = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
    QCOMPARE(said, QStringLiteral("Список очищено, але його не можна буде повернути.\rСписок не "
                                  "вдалося зберегти для повернення \"%1\": Operation not "
                                  "permitted")
                       .arg(home.filePath(QString::fromLatin1(PlaylistUndo::fileName))));
    QCOMPARE(readFile(playlist), QByteArray());
    QVERIFY(!QFile::exists(home.filePath(QString::fromLatin1(PlaylistUndo::fileName))));
}

// The kept list is the file beside the playlist: a window started again on
// the still empty list brings it back.
void TestClearUndo::restoreSurvivesARestart()
{
    WindowFixture fixture(threeEntries);
    fixture.window->BitBtn1->click();
    fixture.window.reset();

    RecordingDialogs dialogs;
    TForm1 window(std::make_unique<ScriptedMediaDevice>(), dialogs,
                  QFile::encodeName(fixture.dir.path()));
    QCOMPARE(window.fileCount(), 0);
    QVERIFY(restoreOffered(window));
    QVERIFY(pressCtrlZ(window));
    QCOMPARE(fixture.playlistContent(), threeEntries);
    QCOMPARE(window.fileCount(), 3);
    QCOMPARE(window.Label4->text(), countPrefix + "3");
}

// A kept list found at start beside a playlist that holds entries is not the
// one to bring back: a restore would lose them. It is removed.
void TestClearUndo::keptListBesideAWholePlaylistIsNotOfferedAfterARestart_data()
{
    QTest::addColumn<bool>("clearedFirst"); // else the kept list was put there by hand
    QTest::newRow("cleared, then another program wrote entries") << true;
    QTest::newRow("a kept list beside a playlist never cleared") << false;
}

void TestClearUndo::keptListBesideAWholePlaylistIsNotOfferedAfterARestart()
{
    QFETCH(bool, clearedFirst);
    const QByteArray whole("/o/one.mp3\n/o/two.mp3\n");
    WindowFixture fixture(clearedFirst ? threeEntries : whole);
    const QString undoPath = fixture.dir.filePath(QString::fromLatin1(PlaylistUndo::fileName));
    if (clearedFirst) {
        fixture.window->BitBtn1->click();
        fixture.writePlaylist(whole);
    } else {
        QFile undo(undoPath);
        QVERIFY(undo.open(QIODevice::WriteOnly) && undo.write(threeEntries) == threeEntries.size());
    }
    fixture.window.reset();
    QCOMPARE(undoContent(fixture), threeEntries);

    RecordingDialogs dialogs;
    TForm1 window(std::make_unique<ScriptedMediaDevice>(), dialogs,
                  QFile::encodeName(fixture.dir.path()));
    QCOMPARE(window.fileCount(), 2);
    QVERIFY(!QFile::exists(undoPath));
    QVERIFY(!restoreOffered(window));
    window.RestoreListItemClick();
    QCOMPARE(fixture.playlistContent(), whole);
    QCOMPARE(window.fileCount(), 2);
}

// The step after which the process was killed; the playlist the next start
// finds and shows; whether the cleared list is still offered, and the file
// once the restore was asked for.
void TestClearUndo::killedBetweenSteps_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<QByteArray>("found");
    QTest::addColumn<bool>("offered");
    QTest::addColumn<QByteArray>("restored");

    QTest::newRow("list kept, not yet cleared")
        << int(PlaylistUndo::Step::Kept) << threeEntries << false << threeEntries;
    QTest::newRow("cleared") << int(PlaylistUndo::Step::Cleared) << QByteArray() << true
                             << threeEntries;
    QTest::newRow("restored") << int(PlaylistUndo::Step::Restored) << threeEntries << false
                              << threeEntries;
}

void TestClearUndo::killedBetweenSteps()
{
    QFETCH(int, step);
    QFETCH(QByteArray, found);
    QFETCH(bool, offered);
    QFETCH(QByteArray, restored);

    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString playlist = home.filePath(QStringLiteral("o_playlist.ini"));
    QFile file(playlist);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(threeEntries) == threeEntries.size());
    file.close();

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(childHomeVariable), home.path());
    environment.insert(QString::fromLatin1(childStepVariable), QString::number(step));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    QCOMPARE(readFile(playlist), found);
    RecordingDialogs dialogs;
    TForm1 window(std::make_unique<ScriptedMediaDevice>(), dialogs, QFile::encodeName(home.path()));
    QCOMPARE(window.fileCount(), found.count('\n'));
    QCOMPARE(restoreOffered(window), offered);
    window.RestoreListItemClick();
    QCOMPARE(readFile(playlist), restored);
    QCOMPARE(window.fileCount(), 3);
    QVERIFY(!QFile::exists(home.filePath(QString::fromLatin1(PlaylistUndo::fileName))));
    QVERIFY(!QFile::exists(home.filePath(QStringLiteral("o_temp.ini"))));
}

// The entry playing when the list was cleared or tidied, and the one queued
// after it, are on their rows again in the list an undo brings back: bold,
// found by Ctrl+J, and followed at the end of the track as repeat says.
void TestClearUndo::undoFindsTheEntriesInPlay_data()
{
    QTest::addColumn<bool>("tidy");           // else the list is cleared
    QTest::addColumn<int>("playedMeanwhile"); // a row of the tidied list played before the undo
    QTest::addColumn<bool>("ended");          // the track ended before the undo (the queued began)
    QTest::addColumn<bool>("queued");         // the device had asked for the entry after it
    QTest::addColumn<int>("playing");         // its row in the list brought back
    QTest::addColumn<int>("selected");        // the selected row there
    QTest::newRow("clear") << false << -1 << false << false << 3 << 3;
    QTest::newRow("clear, the next entry queued") << false << -1 << false << true << 3 << 3;
    QTest::newRow("clear, the track ended before the undo")
        << false << -1 << true << false << -1 << 3;
    QTest::newRow("clear, the queued entry began before the undo")
        << false << -1 << true << true << 0 << 0;
    QTest::newRow("tidy-up") << true << -1 << false << false << 3 << 3;
    QTest::newRow("tidy-up, the next entry queued") << true << -1 << false << true << 3 << 3;
    QTest::newRow("tidy-up, then another entry played") << true << 1 << false << false << 1 << 1;
}

void TestClearUndo::undoFindsTheEntriesInPlay()
{
    QFETCH(bool, tidy);
    QFETCH(int, playedMeanwhile);
    QFETCH(bool, ended);
    QFETCH(bool, queued);
    QFETCH(int, playing);
    QFETCH(int, selected);
    // Row 2 repeats row 0: a tidy-up moves the last row up to row 2.
    WindowFixture fixture("/m/a.mp3\n/m/b.mp3\n/m/a.mp3\n/m/c.mp3\n");
    TForm1 &window = *fixture.window;
    QVERIFY(window.povt->isChecked());
    window.selectRow(3);
    window.ListBox1DblClick();
    QCOMPARE(fixture.device->openedFile(), QByteArray("/m/c.mp3"));
    if (queued)
        QCOMPARE(fixture.device->askForNext(), QByteArray("/m/a.mp3"));
    if (tidy) {
        window.RemoveRepeatsItemClick();
        QTRY_VERIFY(!window.isListBusy()); // written on a worker
        QCOMPARE(fixture.rows(), (QStringList{"1. a.mp3", "2. b.mp3", "3. c.mp3"}));
        QCOMPARE(window.playlistModel().playingRow(), 2);
        if (playedMeanwhile >= 0) {
            window.selectRow(playedMeanwhile);
            window.ListBox1DblClick();
        }
    } else {
        window.BitBtn1->click();
        QCOMPARE(fixture.rows(), QStringList());
    }
    if (ended) {
        if (queued)
            QVERIFY(fixture.device->beginQueued());
        else
            fixture.device->setReportedPosition(fixture.device->defaultLength);
        window.Timer1Timer();
        QCOMPARE(window.playbackStatus(),
                 queued ? TForm1::PlaybackStatus::Playing : TForm1::PlaybackStatus::Stopped);
    }

    QVERIFY(pressCtrlZ(window));
    QCOMPARE(fixture.rows().size(), 4);
    QCOMPARE(window.playlistModel().playingRow(), playing);
    QCOMPARE(window.selectedRow(), selected);
    if (playing < 0)
        return;
    window.selectRow(0);
    QTest::keyClick(window.BitBtn2, Qt::Key_J, Qt::ControlModifier);
    QCOMPARE(window.selectedRow(), playing);
    QVERIFY(window.StatusBar1->currentMessage() != QStringLiteral("Зараз нічого не грає."));
    if (playing != 3)
        return;

    // The last row ends: repeat goes on from the first.
    if (queued) {
        QCOMPARE(window.rowsInPlay().queued, 0);
        QVERIFY(fixture.device->beginQueued());
    } else {
        fixture.device->setReportedPosition(fixture.device->defaultLength);
    }
    window.Timer1Timer();
    QCOMPARE(fixture.device->openedFile(), QByteArray("/m/a.mp3"));
    QCOMPARE(window.playlistModel().playingRow(), 0);
    QVERIFY(fixture.dialogs.messages.isEmpty());
}

// After the clear, the kept list's name is made to stand for another file, or
// the kept list is given a second name: the undo brings none of them back,
// and says so, in the same run and after a restart.
void TestClearUndo::onlyTheKeptFileIsBroughtBack_data()
{
    QTest::addColumn<Tamper>("tamper");
    QTest::addColumn<bool>("restart");
    const std::pair<const char *, Tamper> tampers[] = {
        {"a second name of another file", Tamper::HardLinkToAnother},
        {"another file moved in", Tamper::AnotherMovedIn},
        {"a second name given to the kept list", Tamper::SecondNameGiven},
    };
    for (const auto &[name, tamper] : tampers) {
        QTest::newRow(name) << tamper << false;
        QTest::newRow(qPrintable(QString::fromLatin1(name) + ", after a restart"))
            << tamper << true;
    }
}

void TestClearUndo::onlyTheKeptFileIsBroughtBack()
{
    QFETCH(Tamper, tamper);
    QFETCH(bool, restart);
    WindowFixture fixture(threeEntries);
    fixture.window->BitBtn1->click();
    if (restart)
        fixture.window.reset();
    const QString undoPath = fixture.dir.filePath(QString::fromLatin1(PlaylistUndo::fileName));
    const QString notesPath = fixture.dir.filePath(QStringLiteral("notes.txt"));
    QVERIFY(writeFile(notesPath, othersContent));
    const QByteArray undo = QFile::encodeName(undoPath);
    const QByteArray notes = QFile::encodeName(notesPath);
    switch (tamper) {
    case Tamper::HardLinkToAnother:
        QVERIFY(::unlink(undo.constData()) == 0 &&
                ::link(notes.constData(), undo.constData()) == 0);
        break;
    case Tamper::AnotherMovedIn:
        QVERIFY(::rename(notes.constData(), undo.constData()) == 0);
        break;
    case Tamper::SecondNameGiven:
        QVERIFY(::unlink(notes.constData()) == 0 &&
                ::link(undo.constData(), notes.constData()) == 0);
        break;
    }
    const ino_t tamperedInode = inodeOf(undoPath);

    RecordingDialogs restartDialogs;
    std::unique_ptr<TForm1> restarted;
    if (restart)
        restarted = std::make_unique<TForm1>(std::make_unique<ScriptedMediaDevice>(),
                                             restartDialogs, QFile::encodeName(fixture.dir.path()));
    TForm1 &window = restart ? *restarted : *fixture.window;
    RecordingDialogs &dialogs = restart ? restartDialogs : fixture.dialogs;
    dialogs.messages.clear();
    QVERIFY(pressCtrlZ(window));
    QCOMPARE(fixture.playlistContent(), QByteArray());
    QVERIFY(inodeOf(fixture.dir.filePath(QStringLiteral("o_playlist.ini"))) != tamperedInode);
    QCOMPARE(window.fileCount(), 0);
    QCOMPARE(dialogs.messages.size(), 1);
    QVERIFY2(dialogs.messages[0].text.startsWith(QStringLiteral("Список не повернуто: \"") +
                                                 undoPath + QStringLiteral("\" уже не той файл")),
             qPrintable(dialogs.messages[0].text));
    QCOMPARE(readFile(undoPath), tamper == Tamper::SecondNameGiven ? threeEntries : othersContent);

    // Said once: the list is no longer offered.
    QVERIFY(!restoreOffered(window));
    QVERIFY(pressCtrlZ(window));
    QCOMPARE(dialogs.messages.size(), 1);
}

// A tidy-up's undo stays, as a clear's does, across a restart while the list
// is as the tidy-up left it, and goes once anything is added or it is
// written anew, even to the same size.
void TestClearUndo::tidyUpIsUndoneAfterARestart()
{
    const QByteArray withRepeats("/m/a.mp3\n/m/b.mp3\n/m/a.mp3\n");
    const QByteArray tidied("/m/a.mp3\n/m/b.mp3\n");
    const QByteArray sameSize("/m/x.mp3\n/m/y.mp3\n");
    const QByteArray appended = tidied + "/m/d.mp3\n";
    for (const QByteArray &meanwhile : {tidied, appended, sameSize}) {
        WindowFixture fixture(withRepeats);
        fixture.window->RemoveRepeatsItemClick();
        QTRY_VERIFY(!fixture.window->isListBusy()); // written on a worker
        QCOMPARE(fixture.playlistContent(), tidied);
        fixture.window.reset();
        if (meanwhile != tidied) {
            QFile playlist(QFile::decodeName(fixture.playlistPath()));
            QVERIFY(playlist.open(QIODevice::ReadWrite));
            QVERIFY(playlist.write(meanwhile) == meanwhile.size());
        }

        RecordingDialogs dialogs;
        TForm1 window(std::make_unique<ScriptedMediaDevice>(), dialogs,
                      QFile::encodeName(fixture.dir.path()));
        const bool offered = meanwhile == tidied;
        QCOMPARE(restoreOffered(window), offered);
        QVERIFY(pressCtrlZ(window));
        QCOMPARE(fixture.playlistContent(), offered ? withRepeats : meanwhile);
        QCOMPARE(window.fileCount(), offered ? 3 : meanwhile.count('\n'));
        QVERIFY(dialogs.messages.isEmpty());
    }
}

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsSet(childHomeVariable))
        return runStepChild(argc, argv);
    if (qEnvironmentVariableIsSet(childNoLinkVariable))
        return runNoLinkChild(argc, argv);
    QApplication app(argc, argv);
    TestClearUndo test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_clearundo.moc"
