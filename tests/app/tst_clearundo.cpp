// The cleared list kept beside the playlist, beyond what tst_restorelist
// covers: Ctrl+Z from the list itself, what ends the kept list, a restart
// while the list stays empty, and a program killed between the steps of a
// clear or a restore, which leaves a whole playlist.
#include "recordingdialogs.h"
#include "scripteddevice.h"
#include "syscallfault.h"
#include "windowfixture.h"

#include "app/playlistedits.h"
#include "app/playlistview.h"
#include "app/tform1.h"
#include "playlist/playlistundo.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <QAction>
#include <QApplication>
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

} // namespace

Q_DECLARE_METATYPE(QList<Action>)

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
};

void TestClearUndo::clearThenCtrlZRestores()
{
    WindowFixture fixture(threeEntries);
    TForm1 &window = *fixture.window;
    window.BitBtn1->click();
    QCOMPARE(fixture.playlistContent(), QByteArray());
    QCOMPARE(fixture.rows(), QStringList());
    QCOMPARE(window.Label4->text(), countPrefix + "0");
    QCOMPARE(window.StatusBar1->currentMessage(), clearedText);
    QCOMPARE(undoContent(fixture), threeEntries);

    QVERIFY(pressCtrlZ(window));
    QCOMPARE(fixture.playlistContent(), threeEntries);
    QCOMPARE(fixture.rows(), threeRows);
    QCOMPARE(window.fileCount(), 3);
    QCOMPARE(window.Label4->text(), countPrefix + "3");
    QCOMPARE(window.StatusBar1->currentMessage(), QStringLiteral("Повернуто записів: 3."));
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
