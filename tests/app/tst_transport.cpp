// Starting entries and the transport commands, on the scripted device.
#include "app/openfailuretext.h"
#include "windowfixture.h"

#include "app/playlistview.h"
#include "playlist/playlistmodel.h"
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

namespace {

// Expected text of the box shown when an entry cannot be opened. It is built during static
// initialisation, before QTEST_MAIN creates the application object, so the two functions called
// here have to work without one.
const QString openFailure = OpenFailureText(ConfiguredSupportAddress());

// The entry the last open() opened, as its 0-based line number; -1 when none.
int startedEntry(const ScriptedMediaDevice &device)
{
    // The state is looked at as well as the count: after one good open and then a failed one,
    // openCount() still reads 1, but the device is closed and no entry counts as started.
    if (device.openCount() == 0 || device.state() == ScriptedMediaDevice::State::Closed)
        return -1;
    const QByteArray file = device.openedFile();
    // 7 is the length of "/music/", and 11 adds the 4 characters of ".mp3". "/music/12.mp3" has 13
    // characters, so 2 are kept, "12", and the index is 11. Playlists used with this helper must
    // keep to that form of name.
    return file.mid(7, file.size() - 11).toInt() - 1; // "/music/<n>.mp3"
}

} // namespace

// Each test builds its own WindowFixture, drives the real window through its buttons, keys or
// handlers, and then compares the window with what the scripted device recorded: open count,
// opened file, state, call list and entries got ready. No state is carried from one test or data
// row to the next except the constant openFailure. Rows are 0-based while file names are 1-based,
// so row 2 is "/music/3.mp3"; most expectations here turn on that shift. A slot ending in _data
// fills the table that Qt Test feeds, row by row, to the slot of the same name without the ending.
class TestTransport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void navigation_data();
    void navigation();
    void neighboursAreGotReady_data();
    void neighboursAreGotReady();
    void selectedEntryIsGotReadyWhileNothingPlays_data();
    void selectedEntryIsGotReadyWhileNothingPlays();
    void pausePlayStop_data();
    void pausePlayStop();
    void startShowsTrack();
    void doubleClickPlaysClickedRowWithShuffleOn();
    void shuffleDrawsEveryEntry();
    void openFailureLeavesWindowAsItWas();
    void lengthReadFails_data();
    void lengthReadFails();
    void timersGoOnWhileTickBoxIsOpen();
    void streamErrorOfMediaOrOutput_data();
    void streamErrorOfMediaOrOutput();
    void toggleButtons();
    void queuedEntryIsFollowedWithoutPolling();
    void queuedEntryFollowsARewrite_data();
    void queuedEntryFollowsARewrite();
};

void TestTransport::navigation_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("selected");
    QTest::addColumn<bool>("repeat");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("started"); // entry index, -1 nothing, -2 stopped

    QTest::newRow("play: selected row") << 5 << 2 << true << "play" << 2;
    // With no selection the commands differ: Play falls back on the first entry, while Previous,
    // Next and the double-click handler below start nothing.
    QTest::newRow("play: no selection plays first") << 5 << -1 << true << "play" << 0;
    QTest::newRow("play: empty list") << 0 << -1 << true << "play" << -1;
    QTest::newRow("play: last row, repeat on") << 5 << 4 << true << "play" << 4;
    QTest::newRow("prev: middle") << 5 << 2 << true << "prev" << 1;
    // Going back from row 0 wraps to row 4 of 5. Next wraps in the same way only with repeat on;
    // with it off, the last row stops playback, which the table writes as -2.
    QTest::newRow("prev: first plays last") << 5 << 0 << true << "prev" << 4;
    QTest::newRow("prev: single entry") << 1 << 0 << true << "prev" << 0;
    QTest::newRow("prev: last row, repeat on") << 5 << 4 << true << "prev" << 3;
    QTest::newRow("prev: no selection") << 5 << -1 << true << "prev" << -1;
    QTest::newRow("next: middle") << 5 << 2 << false << "next" << 3;
    QTest::newRow("next: last, repeat on wraps") << 5 << 4 << true << "next" << 0;
    QTest::newRow("next: last, repeat off stops") << 5 << 4 << false << "next" << -2;
    QTest::newRow("next: single, repeat on") << 1 << 0 << true << "next" << 0;
    QTest::newRow("next: single, repeat off") << 1 << 0 << false << "next" << -2;
    QTest::newRow("next: no selection") << 5 << -1 << true << "next" << -1;
    QTest::newRow("double-click: last row") << 5 << 4 << true << "dblclick" << 4;
    QTest::newRow("double-click: no selection") << 5 << -1 << true << "dblclick" << -1;
    QTest::newRow("Enter: selected row") << 5 << 1 << true << "enter" << 1;
}

// Starts entry 0, applies one command with the given selection, and judges the result by how far
// the open count moved. The count is needed because the opened file alone cannot tell a restart of
// entry 0 from a command that did nothing.
void TestTransport::navigation()
{
    QFETCH(int, count);
    QFETCH(int, selected);
    QFETCH(bool, repeat);
    QFETCH(QString, action);
    QFETCH(int, started);

    WindowFixture fixture(WindowFixture::numberedPlaylist(count));
    TForm1 &window = *fixture.window;
    // povt holds the repeat setting, as rand holds shuffle in the tests below. It is set before
    // anything starts, so the command under test sees the value of the row.
    window.povt->setChecked(repeat);
    // Something is playing already, so that a stop can be seen.
    if (count > 0) {
        window.selectRow(0);
        window.ListBox1DblClick();
    }
    // This comes after the start above, which selected row 0 itself. A value of -1 takes the
    // selection away while entry 0 goes on playing.
    window.selectRow(selected);
    fixture.dialogs.messages.clear();
    // The setup has already opened an entry when the list is not empty, so the checks below
    // compare with this count and not with zero.
    const int opensBefore = fixture.device->openCount();

    if (action == "play")
        window.play->click();
    else if (action == "prev")
        window.Prev->click();
    else if (action == "next")
        window.next->click();
    else if (action == "dblclick")
        window.ListBox1DblClick();
    else if (action == "enter")
        QTest::keyClick(window.ListBox1, Qt::Key_Return);

    if (started == -1) {
        QCOMPARE(fixture.device->openCount(), opensBefore);
    } else if (started == -2) {
        // A stop at the end of the list must come without a new open: the device is left stopped,
        // the position slider is switched off and the time is back at zero.
        QCOMPARE(fixture.device->openCount(), opensBefore);
        QCOMPARE(fixture.device->state(), ScriptedMediaDevice::State::Stopped);
        QVERIFY(!window.TrackBar2->isEnabled());
        QCOMPARE(window.Label1->text(), QStringLiteral("00:00"));
    } else {
        // Exactly one more open is allowed. For "next: last, repeat on wraps" the count goes from
        // 1 to 2, startedEntry() gives 0, and the selection has to move from row 4 to row 0 along
        // with it.
        QCOMPARE(fixture.device->openCount(), opensBefore + 1);
        QCOMPARE(startedEntry(*fixture.device), started);
        QCOMPARE(fixture.device->state(), ScriptedMediaDevice::State::Playing);
        QCOMPARE(window.selectedRow(), started);
    }
    QVERIFY(fixture.dialogs.messages.isEmpty());
}

// Once a track has started, and not within its change, the device is told
// of the entries Previous and Next would start, in that order.
void TestTransport::neighboursAreGotReady_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("repeat");
    QTest::addColumn<bool>("shuffle");
    QTest::addColumn<QList<QByteArray>>("prepared");

    QTest::newRow("middle row") << 5 << 2 << false << false
                                << QList<QByteArray>{"/music/2.mp3", "/music/4.mp3"};
    QTest::newRow("first row: Previous goes to the last")
        << 5 << 0 << false << false << QList<QByteArray>{"/music/5.mp3", "/music/2.mp3"};
    // Previous comes first in the list, so a missing Next shortens it instead of leaving a gap:
    // from row 4 only "/music/4.mp3" remains.
    QTest::newRow("last row, repeat off: Next stops")
        << 5 << 4 << false << false << QList<QByteArray>{"/music/4.mp3"};
    QTest::newRow("last row, repeat on: Next goes to the first")
        << 5 << 4 << true << false << QList<QByteArray>{"/music/4.mp3", "/music/1.mp3"};
    // Both neighbours of a lone entry are the entry itself, and the device is told of it twice;
    // equal neighbours are not merged.
    QTest::newRow("single entry") << 1 << 0 << true << false
                                  << QList<QByteArray>{"/music/1.mp3", "/music/1.mp3"};
    // The next entry is not known before it is drawn, and the expected list is empty altogether:
    // with shuffle on, Previous is not got ready either.
    QTest::newRow("shuffle: Next is drawn") << 5 << 2 << false << true << QList<QByteArray>{};
}

void TestTransport::neighboursAreGotReady()
{
    QFETCH(int, count);
    QFETCH(int, row);
    QFETCH(bool, repeat);
    QFETCH(bool, shuffle);
    QFETCH(QList<QByteArray>, prepared);

    WindowFixture fixture(WindowFixture::numberedPlaylist(count));
    TForm1 &window = *fixture.window;
    window.povt->setChecked(repeat);
    window.rand->setChecked(shuffle);
    window.selectRow(row);
    window.ListBox1DblClick();
    // Right after the start the list must still be empty. The work is put off to the event loop,
    // and the single turn below has to be enough to bring it.
    QVERIFY(fixture.device->prepared.isEmpty());
    QCoreApplication::processEvents();
    QCOMPARE(fixture.device->prepared, prepared);
}

// While nothing plays, the entry of the row the selection rests on is got
// ready in the device, however fast the selection passed the rows before it;
// while an entry plays or is paused, only its neighbours are.
void TestTransport::selectedEntryIsGotReadyWhileNothingPlays_data()
{
    // Steps are small commands split at the space: "select 2" selects row 2, "play 1" starts row
    // 1, and "turn" runs the event loop once. Because rows are 0-based, "select 2" gets
    // "/music/3.mp3" ready.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<QByteArray>>("prepared");

    const QList<QByteArray> neighboursOfRow1{"/music/1.mp3", "/music/3.mp3"};
    QTest::newRow("a row selected") << QStringList{"select 2"} << QList<QByteArray>{"/music/3.mp3"};
    // The turns between the selections would let through any work posted at once for rows 1 and 2.
    // Only row 3, where the selection rests, may show up.
    QTest::newRow("rows passed over, the event loop turning")
        << QStringList{"select 1", "turn", "select 2", "turn", "select 3"}
        << QList<QByteArray>{"/music/4.mp3"};
    QTest::newRow("shuffle: Play draws")
        << QStringList{"shuffle", "select 2"} << QList<QByteArray>{};
    QTest::newRow("while playing") << QStringList{"play 1", "select 3"} << neighboursOfRow1;
    QTest::newRow("while paused") << QStringList{"play 1", "pause", "select 3"} << neighboursOfRow1;
    // The device's list only grows here: starting row 1 adds entries 1 and 3, and the stop then
    // adds entry 2, the one still selected, because nothing plays any more.
    QTest::newRow("after a stop") << QStringList{"play 1", "stop"}
                                  << neighboursOfRow1 + QList<QByteArray>{"/music/2.mp3"};
}

void TestTransport::selectedEntryIsGotReadyWhileNothingPlays()
{
    QFETCH(QStringList, steps);
    QFETCH(QList<QByteArray>, prepared);

    WindowFixture fixture(WindowFixture::numberedPlaylist(5));
    TForm1 &window = *fixture.window;
    for (const QString &step : steps) {
        const QStringList words = step.split(QLatin1Char(' '));
        if (words[0] == "select") {
            window.selectRow(words[1].toInt());
        } else if (words[0] == "play") {
            window.selectRow(words[1].toInt());
            window.ListBox1DblClick();
            // Lets the neighbours be got ready before the next step, so that a pause or stop
            // straight afterwards cannot change what the start itself adds.
            QTest::qWait(200);
        } else if (words[0] == "turn") {
            QCoreApplication::processEvents();
        } else if (words[0] == "shuffle") {
            window.rand->setChecked(true);
        } else if (words[0] == "pause") {
            window.pauseClick();
        } else if (words[0] == "stop") {
            window.stopClick();
        }
    }
    // A fixed wait, not a retried comparison: the row that expects an empty list would pass a
    // retried one at once, before a late entry had time to appear.
    QTest::qWait(200);
    QCOMPARE(fixture.device->prepared, prepared);
}

// Each row: a sequence of commands on a playing entry, then the device's
// state, the pause flag and the device calls made by the sequence.
void TestTransport::pausePlayStop_data()
{
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("paused");
    QTest::addColumn<QStringList>("calls");

    using S = ScriptedMediaDevice::State;
    // The calls a fresh start makes, in order. The volume is set after "play", and 500 is the
    // value the slider has when no test moves it.
    const QStringList start{"file /music/2.mp3", "open", "play", "setVolume 500"};
    QTest::newRow("pause") << QStringList{"pause"} << int(S::Paused) << true
                           << QStringList{"pause"};
    // Resuming is recorded as a second "pause", so the same device call serves both ways. The
    // state and the pause flag tell which way it went.
    QTest::newRow("pause, pause resumes") << QStringList{"pause", "pause"} << int(S::Playing)
                                          << false << QStringList{"pause", "pause"};
    QTest::newRow("pause, play resumes") << QStringList{"pause", "play"} << int(S::Playing) << false
                                         << QStringList{"pause", "pause"};
    // Play resumes only a paused entry. Here the second pause has already resumed it, so Play
    // opens the file anew and the start calls follow.
    QTest::newRow("pause, pause, play restarts")
        << QStringList{"pause", "pause", "play"} << int(S::Playing) << false
        << QStringList{"pause", "pause"} + start;
    QTest::newRow("pause, stop, play starts")
        << QStringList{"pause", "stop", "play"} << int(S::Playing) << false
        << QStringList{"pause", "stop", "setPosition 0"} + start;
    QTest::newRow("stop, pause does nothing") << QStringList{"stop", "pause"} << int(S::Stopped)
                                              << false << QStringList{"stop", "setPosition 0"};
    // Next has to drop the pause flag. If it were left set, the Play after it would resume with
    // another "pause" call; the table expects "/music/3.mp3" to be opened a second time instead.
    QTest::newRow("pause, next plays unpaused")
        << QStringList{"pause", "next", "play"} << int(S::Playing) << false
        << QStringList{"pause",         "file /music/3.mp3", "open", "play",
                       "setVolume 500", "file /music/3.mp3", "open", "play",
                       "setVolume 500"};
    QTest::newRow("stop without selection stops")
        << QStringList{"deselect", "stop"} << int(S::Stopped) << false
        << QStringList{"stop", "setPosition 0"};
}

// Starts row 1, forgets the calls of that start, and then runs the commands, so the recorded list
// holds what the sequence alone did. The list is compared whole, so an extra or reordered device
// call fails the row.
void TestTransport::pausePlayStop()
{
    QFETCH(QStringList, commands);
    QFETCH(int, state);
    QFETCH(bool, paused);
    QFETCH(QStringList, calls);

    WindowFixture fixture(WindowFixture::numberedPlaylist(3));
    TForm1 &window = *fixture.window;
    window.selectRow(1);
    window.ListBox1DblClick();
    fixture.device->calls.clear();

    for (const QString &command : commands) {
        // Every command except "deselect" is the object name of a button and is looked up by it,
        // so a new row may only use names of buttons that exist in the window.
        if (command == "deselect")
            window.selectRow(-1);
        else
            window.findChild<QPushButton *>(command)->click();
    }
    QCOMPARE(int(fixture.device->state()), state);
    QCOMPARE(window.isPaused(), paused);
    QCOMPARE(fixture.device->calls, calls);
}

void TestTransport::startShowsTrack()
{
    WindowFixture fixture(WindowFixture::numberedPlaylist(3));
    TForm1 &window = *fixture.window;
    // A length of 83500 is 83.5 seconds and must read "01:24" below: the label rounds up here,
    // where cutting the fraction off would give "01:23".
    fixture.device->lengths["/music/2.mp3"] = 83500;
    // Moved before anything is open, so the start has to take the volume from the slider; the
    // device could not have been given it by an earlier track.
    window.TrackBar1->setValue(730);
    window.selectRow(1);
    window.ListBox1DblClick();

    QCOMPARE(fixture.device->volume(), 730);
    QCOMPARE(window.Label1->text(), QStringLiteral("01:24"));
    QCOMPARE(window.windowTitle(), QStringLiteral("2. 2.mp3"));
    QCOMPARE(window.applicationTitle(), QStringLiteral("2. 2.mp3"));
    QVERIFY(window.TrackBar2->isEnabled());
    QVERIFY(window.Timer1->isActive());
    QVERIFY(window.Timer3->isActive());

    // The title stays after stop, and boxes are captioned with it.
    window.stop->click();
    QCOMPARE(window.windowTitle(), QStringLiteral("2. 2.mp3"));
    // The space bar on the list brings up a box, which is used here only to read its caption after
    // the stop.
    QTest::keyClick(window.ListBox1, Qt::Key_Space);
    QCOMPARE(fixture.dialogs.messages.last().caption, QStringLiteral("2. 2.mp3"));
}

void TestTransport::doubleClickPlaysClickedRowWithShuffleOn()
{
    WindowFixture fixture(WindowFixture::numberedPlaylist(50));
    TForm1 &window = *fixture.window;
    window.rand->setChecked(true);
    // The first, a middle and the last of 50 rows. With so many entries a random draw would seldom
    // hit the row asked for, so a double-click that fell into the shuffle would show.
    for (int row : {0, 17, 49}) {
        window.selectRow(row);
        window.ListBox1DblClick();
        QCOMPARE(startedEntry(*fixture.device), row);
        QVERIFY(window.rand->isChecked());
    }
}

// Draws from row 3 until all 7 entries have been seen. The selection is put back after each draw,
// so entry 3 itself must be drawable too: a draw that left out the current row would stop at 6
// entries and use up the 200 tries. With even chances, missing an entry in 200 draws has odds of
// about 3 in 10 million million.
void TestTransport::shuffleDrawsEveryEntry()
{
    const int count = 7;
    WindowFixture fixture(WindowFixture::numberedPlaylist(count));
    TForm1 &window = *fixture.window;
    window.rand->setChecked(true);
    window.selectRow(3);
    QSet<int> drawn;
    // Calls in quick succession must still draw different entries.
    for (int i = 0; i < 200 && drawn.size() < count; ++i) {
        window.next->click();
        drawn.insert(startedEntry(*fixture.device));
        window.selectRow(3);
    }
    QCOMPARE(drawn.size(), count);
    // The size alone could be reached with a stray value such as -1 in the set, so the two ends,
    // where a range is easily off by one, are checked by name.
    QVERIFY(drawn.contains(0) && drawn.contains(count - 1));
}

// Entry 1 plays, row 1 is selected, and Next runs into entry 3, which cannot be opened. The box
// must still carry the title of entry 1, and the selection must stay on row 1 instead of moving to
// the row that failed.
void TestTransport::openFailureLeavesWindowAsItWas()
{
    WindowFixture fixture(WindowFixture::numberedPlaylist(3));
    TForm1 &window = *fixture.window;
    fixture.device->unopenable.insert("/music/3.mp3");
    window.selectRow(0);
    window.ListBox1DblClick();
    // Switched off by hand, so that the last check shows the failed command switching the slider
    // on again, not merely finding it as the start left it.
    window.TrackBar2->setEnabled(false);
    const bool timer1 = window.Timer1->isActive();
    const bool timer3 = window.Timer3->isActive();

    window.selectRow(1);
    window.next->click();

    QCOMPARE(fixture.dialogs.texts(), QStringList{openFailure});
    QCOMPARE(fixture.dialogs.messages[0].caption, QStringLiteral("1. 1.mp3"));
    QCOMPARE(window.selectedRow(), 1);
    QCOMPARE(window.windowTitle(), QStringLiteral("1. 1.mp3"));
    QCOMPARE(window.Timer1->isActive(), timer1);
    QCOMPARE(window.Timer3->isActive(), timer3);
    QVERIFY(window.TrackBar2->isEnabled());
}

// The entry started but its length could not be read: it plays on, nothing is
// reported, and the selection moves on so that the next command does not land
// on that entry again.
void TestTransport::lengthReadFails_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("played");
    QTest::addColumn<int>("selectedAfter");

    // Among three entries, row 0 moves the selection on to row 1, while rows 1 and 2 both send it
    // to row 0. A lone entry leaves nowhere else to go, so row 0 stays selected.
    QTest::newRow("first of three") << 3 << 0 << 1;
    QTest::newRow("second of three") << 3 << 1 << 0;
    QTest::newRow("last of three") << 3 << 2 << 0;
    QTest::newRow("only entry") << 1 << 0 << 0;
}

void TestTransport::lengthReadFails()
{
    QFETCH(int, count);
    QFETCH(int, played);
    QFETCH(int, selectedAfter);
    WindowFixture fixture(WindowFixture::numberedPlaylist(count));
    TForm1 &window = *fixture.window;
    QCOMPARE(window.fileCount(), count);
    fixture.device->failLength = true;

    window.selectRow(played);
    window.ListBox1DblClick();

    // The device and the selection part here on purpose: the device keeps the played entry open
    // while the selected row is already another one.
    QCOMPARE(startedEntry(*fixture.device), played);
    QCOMPARE(fixture.device->state(), ScriptedMediaDevice::State::Playing);
    QCOMPARE(window.selectedRow(), selectedAfter);
    QVERIFY(fixture.dialogs.messages.isEmpty());
}

// What a tick of the position timer has to say is shown after the tick: while
// that box is open, the timer goes on and the list goes on playing.
void TestTransport::timersGoOnWhileTickBoxIsOpen()
{
    WindowFixture fixture(WindowFixture::numberedPlaylist(3));
    TForm1 &window = *fixture.window;
    ScriptedMediaDevice &device = *fixture.device;
    // Shortens the position timer so that the ends of two tracks are noticed well within the 2
    // seconds allowed below.
    window.Timer1->setInterval(10);
    window.selectRow(0);
    window.ListBox1DblClick();
    QCOMPARE(startedEntry(device), 0);

    bool thirdStartedWhileOpen = false;
    // Runs while the box is open. Entry 1 must already be playing; its end is then scripted, and
    // qWaitFor() turns the event loop inside the box, so entry 2 can only start if the timer still
    // ticks there. A failed comparison leaves just this lambda, and the flag stays false.
    fixture.dialogs.whileShown = [&](const RecordingDialogs::Message &) {
        QCOMPARE(startedEntry(device), 1);
        device.setReportedPosition(device.defaultLength); // the second track ends too
        thirdStartedWhileOpen = QTest::qWaitFor([&] { return startedEntry(device) == 2; }, 2000);
    };
    // The first track ends on a stream error.
    device.streamError =
        QStringLiteral("Не вдалося відтворити \"/music/1.mp3\": Internal data stream error.");
    device.setReportedPosition(device.defaultLength);
    // Retried because the box comes after the tick, not within it. The nesting check at the end
    // makes sure no second box opened on top of the first.
    QTRY_COMPARE(fixture.dialogs.messages.size(), 1);
    QVERIFY(thirdStartedWhileOpen);
    QCOMPARE(fixture.dialogs.deepestNesting, 1);
}

// A stream error of the media moves on to the next entry; one of the sound
// output stops playback, with one message, and Play starts the entry again.
void TestTransport::streamErrorOfMediaOrOutput_data()
{
    QTest::addColumn<bool>("outputLost");
    QTest::addColumn<int>("entryAfterError");
    QTest::addColumn<bool>("stopped");
    QTest::addColumn<bool>("nextUnopenable");

    QTest::newRow("the media's") << false << 1 << false << false;
    QTest::newRow("the output's") << true << 0 << true << false;
    // The box of the failed open names what failed; none follows it.
    QTest::newRow("the media's, next unopenable") << false << -1 << true << true;
}

void TestTransport::streamErrorOfMediaOrOutput()
{
    QFETCH(bool, outputLost);
    QFETCH(int, entryAfterError);
    QFETCH(bool, stopped);
    QFETCH(bool, nextUnopenable);

    WindowFixture fixture(WindowFixture::numberedPlaylist(3));
    TForm1 &window = *fixture.window;
    ScriptedMediaDevice &device = *fixture.device;
    if (nextUnopenable)
        device.unopenable.insert("/music/2.mp3");
    window.selectRow(0);
    window.ListBox1DblClick();
    QCOMPARE(startedEntry(device), 0);
    QCOMPARE(device.openCount(), 1);

    // The same text is used for every row, although it speaks of the sound output. The lostOutput
    // flag alone therefore has to decide between moving on and stopping, not the wording.
    const QString error =
        QStringLiteral("Не вдалося відтворити \"/music/1.mp3\": Виведення звуку перервалося: "
                       "Connection terminated");
    device.streamError = error;
    device.lostOutput = outputLost;
    device.setReportedPosition(device.defaultLength);
    // Calls the tick directly, after the error, the flag and the position are all in place, so the
    // outcome does not hang on when the timer would next fire.
    window.Timer1Timer();
    QTRY_COMPARE(fixture.dialogs.messages.size(), 1);
    // The comparison above passes as soon as one box exists. The pause and the second comparison
    // catch another box that would follow it.
    QTest::qWait(50);
    QCOMPARE(fixture.dialogs.messages.size(), 1);
    QCOMPARE(fixture.dialogs.messages[0].text, nextUnopenable ? openFailure : error);
    QCOMPARE(startedEntry(device), entryAfterError);
    QCOMPARE(device.openCount(), stopped ? 1 : 2);
    QCOMPARE(window.playbackStatus() == TForm1::PlaybackStatus::Stopped, stopped);
    // Stopped by the error, the time reads nothing played, also after a tick
    // (a failed open leaves the length of the entry before).
    window.Timer3Timer();
    if (stopped)
        QCOMPARE(window.Label2->text(), QStringLiteral("00:00 / "));
    if (outputLost)
        QCOMPARE(window.Label1->text(), QStringLiteral("00:00"));
    if (nextUnopenable)
        return;
    QCOMPARE(window.Timer1->isActive(), !stopped);
    if (!stopped)
        return;

    // Only the row with the lost output gets this far. With the output back, Play must open entry
    // 0 again, taking the count from 1 to 2, and must not repeat the old message.
    device.lostOutput = false;
    window.play->click();
    QCOMPARE(startedEntry(device), 0);
    QCOMPARE(device.openCount(), 2);
    QCOMPARE(window.playbackStatus(), TForm1::PlaybackStatus::Playing);
    QCOMPARE(fixture.dialogs.messages.size(), 1);
}

void TestTransport::toggleButtons()
{
    WindowFixture fixture;
    TForm1 &window = *fixture.window;
    // Both buttons flip a check box. The first click on each shows the starting values: povt
    // begins checked and rand unchecked.
    window.BitBtn3->click();
    QVERIFY(!window.povt->isChecked());
    window.BitBtn3->click();
    QVERIFY(window.povt->isChecked());
    window.BitBtn4->click();
    QVERIFY(window.rand->isChecked());
    window.BitBtn4->click();
    QVERIFY(!window.rand->isChecked());
}

// The queued next entry keeps its row when the list is written anew while it
// waits: the window marks and titles the entry the device plays, and Next goes
// on from there. A rewrite that says nothing of where the rows went leaves the
// entry without a row rather than on another one.
void TestTransport::queuedEntryFollowsARewrite_data()
{
    QTest::addColumn<bool>("fromOutside");
    QTest::addColumn<int>("startedRow");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("afterNext");

    // Deleting row 1 moves "/music/3.mp3" from row 2 to row 1, hence the title "2. 3.mp3". Next
    // then opens "/music/4.mp3"; the 3 in the last column comes from that file name, not from its
    // new row, which is 2.
    QTest::newRow("the playing entry deleted") << false << 1 << "2. 3.mp3" << 3;
    QTest::newRow("an entry removed by another program") << true << -1 << "2. 2.mp3" << -1;
}

void TestTransport::queuedEntryFollowsARewrite()
{
    QFETCH(bool, fromOutside);
    QFETCH(int, startedRow);
    QFETCH(QString, title);
    QFETCH(int, afterNext);

    WindowFixture fixture(WindowFixture::numberedPlaylist(5));
    TForm1 &window = *fixture.window;
    window.selectRow(1);
    window.ListBox1DblClick();
    // Has to come before the rewrite: the entry is queued as row 2 of the old list, and the test
    // is about what becomes of that row.
    QCOMPARE(fixture.device->askForNext(), QByteArray("/music/3.mp3"));

    if (fromOutside) {
        fixture.writePlaylist("/music/1.mp3\n/music/3.mp3\n/music/4.mp3\n/music/5.mp3\n");
        QVERIFY(window.reloadChangedPlaylist());
    } else {
        // Deletes the selected row, which is also the one playing. Both branches leave the same
        // four files, so only the way the list changed differs between the data rows.
        QTest::keyClick(window.ListBox1, Qt::Key_Delete);
    }
    QCOMPARE(fixture.rows().size(), 4);
    QVERIFY(fixture.device->beginQueued());
    window.nextTrackBegan();

    QCOMPARE(fixture.device->openedFile(), QByteArray("/music/3.mp3"));
    QCOMPARE(window.selectedRow(), startedRow);
    QCOMPARE(window.playlistModel().playingRow(), startedRow);
    QCOMPARE(window.applicationTitle(), title);
    const int opensBefore = fixture.device->openCount();
    window.next->click();
    // When Next opens nothing, the device still has "/music/3.mp3" open and startedEntry() would
    // give 2. The open count is compared first so that this case reads as -1.
    QCOMPARE(fixture.device->openCount() > opensBefore ? startedEntry(*fixture.device) : -1,
             afterNext);
}

// The window follows the device when the device has news, not by a timer
// that runs between Timer1's ticks: playing, paused or stopped, no repeating
// timer of the window runs faster than once a second.
void TestTransport::queuedEntryIsFollowedWithoutPolling()
{
    WindowFixture fixture(WindowFixture::numberedPlaylist(3));
    TForm1 &window = *fixture.window;
    // Gathers the names of running, repeating timers under 1000 ms among all descendants of the
    // window. A timer without a name still adds an empty string, so it cannot slip past the
    // comparison with an empty list.
    const auto fastTimers = [&window] {
        QStringList names;
        for (const QTimer *timer : window.findChildren<QTimer *>()) {
            if (timer->isActive() && !timer->isSingleShot() && timer->interval() < 1000)
                names.append(timer->objectName());
        }
        return names;
    };
    window.selectRow(0);
    window.ListBox1DblClick();
    QCOMPARE(fastTimers(), QStringList());

    QCOMPARE(fixture.device->askForNext(), QByteArray("/music/2.mp3"));
    QVERIFY(fixture.device->beginQueued());
    // No turn of the event loop lies between this call and the checks, so the window must have
    // followed the device by the time announce() returns.
    fixture.device->announce();
    QCOMPARE(window.selectedRow(), 1);
    QCOMPARE(window.playlistModel().playingRow(), 1);
    QCOMPARE(window.applicationTitle(), QStringLiteral("2. 2.mp3"));

    window.pause->click();
    QCOMPARE(window.playbackStatus(), TForm1::PlaybackStatus::Paused);
    QCOMPARE(fastTimers(), QStringList());
    window.stop->click();
    QCOMPARE(fastTimers(), QStringList());
}

QTEST_MAIN(TestTransport)
#include "tst_transport.moc"
