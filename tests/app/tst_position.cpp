// The position slider, seeking, the elapsed time, the volume and the end of
// a track, on the scripted device. Timer handlers are called directly, so the
// one-second timers cost no waiting.
#include "windowfixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

// Three timers work together here. Timer1 copies the device's position to TrackBar2 and notices
// the end of a track; Timer2 runs while a seek waits to be carried out, with Timer1 at rest;
// Timer3 refreshes the elapsed time. The tests set the device's position and length, call a
// handler and read the device's recorded calls.
class TestPosition : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void seek_data();
    void seek();
    void followingShorterTrackNeverSeeks();
    void endOfTrack_data();
    void endOfTrack();
    void streamErrorIsReportedOnceAndPlaybackGoesOn();
    void elapsedTime();
    void revisedLengthIsShown();
    void volume();
    void stoppedThumbRestsAtZero_data();
    void stoppedThumbRestsAtZero();
    void positionAndElapsedTimersTickTogether_data();
    void positionAndElapsedTimersTickTogether();
};

void TestPosition::seek_data()
{
    QTest::addColumn<int>("devicePosition");
    QTest::addColumn<int>("sliderTo");
    QTest::addColumn<bool>("paused");
    QTest::addColumn<QString>("during"); // what happens while the seek is pending
    QTest::addColumn<int>("seekTarget"); // -1: no seek
    QTest::addColumn<int>("stateAfter");

    const int playing = int(ScriptedMediaDevice::State::Playing);
    const int pausedState = int(ScriptedMediaDevice::State::Paused);
    const int stopped = int(ScriptedMediaDevice::State::Stopped);
    // A drag counts as a seek when it ends more than 1000 ms from the device's position, either
    // way, and that position is past 1200 ms. From 5000, a drag to 6000 is ignored and one to 6001
    // seeks. The last two cases do start a seek, which a button press then cancels, so their
    // target is -1 too.
    QTest::newRow("far ahead") << 5000 << 60000 << false << "" << 60000 << playing;
    QTest::newRow("far back") << 90000 << 3000 << false << "" << 3000 << playing;
    QTest::newRow("+1000 is near") << 5000 << 6000 << false << "" << -1 << playing;
    QTest::newRow("+1001 seeks") << 5000 << 6001 << false << "" << 6001 << playing;
    QTest::newRow("-1000 is near") << 5000 << 4000 << false << "" << -1 << playing;
    QTest::newRow("-1001 seeks") << 5000 << 3999 << false << "" << 3999 << playing;
    QTest::newRow("device at 1200 ms") << 1200 << 60000 << false << "" << -1 << playing;
    QTest::newRow("device at 1201 ms") << 1201 << 60000 << false << "" << 60000 << playing;
    QTest::newRow("paused resumes") << 5000 << 60000 << true << "" << 60000 << playing;
    QTest::newRow("paused, near") << 5000 << 5500 << true << "" << -1 << pausedState;
    QTest::newRow("stop cancels") << 5000 << 60000 << false << "stop" << -1 << stopped;
    QTest::newRow("new track cancels") << 5000 << 60000 << false << "next" << -1 << playing;
}

void TestPosition::seek()
{
    QFETCH(int, devicePosition);
    QFETCH(int, sliderTo);
    QFETCH(bool, paused);
    QFETCH(QString, during);
    QFETCH(int, seekTarget);
    QFETCH(int, stateAfter);

    WindowFixture fixture(WindowFixture::numberedPlaylist(3));
    TForm1 &window = *fixture.window;
    window.selectRow(0);
    window.ListBox1DblClick();
    fixture.device->setReportedPosition(devicePosition);
    // Brings the slider to the device's position first, so the drag starts from where the track
    // is. This move by the window itself must not count as a drag.
    window.Timer1Timer();
    QCOMPARE(window.TrackBar2->value(), devicePosition);
    if (paused)
        window.pause->click();
    // Forgets the calls from opening and pausing, so the exact comparison below sees those after
    // the drag.
    fixture.device->calls.clear();

    window.TrackBar2->setValue(sliderTo); // the user's drag
    // The cancelled cases have no target but do start a seek, so the name of a button also means
    // that one is pending. Timer1 and Timer2 must then have changed places.
    const bool pending = seekTarget >= 0 || !during.isEmpty();
    QCOMPARE(window.Timer2->isActive(), pending);
    QCOMPARE(window.Timer1->isActive(), !pending);
    // The text in the table is the button's object name, as findChild() looks it up.
    if (!during.isEmpty())
        window.findChild<QPushButton *>(during)->click();
    // A cancelled seek has already stopped Timer2, and its handler is then not called, just as a
    // stopped timer would not fire.
    if (window.Timer2->isActive())
        window.Timer2Timer();

    const QString seekCall = QStringLiteral("setPosition %1").arg(seekTarget);
    if (seekTarget >= 0) {
        // Position first, then play, which also makes a paused track go on. No other call may come
        // between or after.
        QCOMPARE(fixture.device->calls, (QStringList{seekCall, "play"}));
        QVERIFY(!window.isPaused());
    } else {
        // Only the position of the drag is ruled out; stopping or opening a track may make calls
        // of its own.
        QVERIFY(!fixture.device->calls.contains(QStringLiteral("setPosition %1").arg(sliderTo)));
    }
    QVERIFY(!window.Timer2->isActive());
    QVERIFY(window.Timer1->isActive());
    QCOMPARE(int(fixture.device->state()), stateAfter);
}

// The next track is shorter than where the slider stood: lowering the maximum
// moves the slider, and that must never count as a drag.
void TestPosition::followingShorterTrackNeverSeeks()
{
    WindowFixture fixture(WindowFixture::numberedPlaylist(2));
    TForm1 &window = *fixture.window;
    // Only the second track gets a length of its own; the first has the device's default.
    fixture.device->lengths["/music/2.mp3"] = 20000;
    window.selectRow(0);
    window.ListBox1DblClick();
    fixture.device->setReportedPosition(150000);
    window.Timer1Timer();
    // The slider stands at 150000 and cannot stay there once the maximum is 20000. Qt then moves
    // it and reports a changed value, just as for a drag.
    window.next->click();
    fixture.device->setReportedPosition(5000); // well past the 1200 ms guard
    window.Timer1Timer();
    QCOMPARE(window.TrackBar2->maximum(), 20000);
    QCOMPARE(window.TrackBar2->value(), 5000);
    QVERIFY(!window.Timer2->isActive());
    QVERIFY(window.Timer1->isActive());
}

void TestPosition::endOfTrack_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("repeat");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("next"); // file opened next, or "stop" / "" (nothing)

    QTest::newRow("middle") << 0 << false << 180000 << "/music/2.mp3";
    QTest::newRow("last, repeat on") << 2 << true << 180000 << "/music/1.mp3";
    QTest::newRow("last, repeat off") << 2 << false << 180000 << "stop";
    // Position 0 has already reached a length of 0, so the first tick moves on to the next track.
    QTest::newRow("length 0 ends at once") << 0 << true << 0 << "/music/2.mp3";
    QTest::newRow("no selection") << -1 << true << 180000 << "";
}

void TestPosition::endOfTrack()
{
    QFETCH(int, row);
    QFETCH(bool, repeat);
    QFETCH(int, length);
    QFETCH(QString, next);

    WindowFixture fixture(WindowFixture::numberedPlaylist(3));
    TForm1 &window = *fixture.window;
    window.povt->setChecked(repeat);
    // A track has to be playing in every case, so with -1 row 0 is started and the selection is
    // taken away afterwards.
    window.selectRow(std::max(row, 0));
    window.ListBox1DblClick();
    window.selectRow(row);
    // The length is changed after the track was opened, so the handler has to ask the device for
    // the current one.
    fixture.device->defaultLength = length;
    fixture.device->setReportedPosition(length); // the stream has ended
    fixture.device->calls.clear();

    window.Timer1Timer();
    if (next == "stop") {
        // With repeat off, the end of the last track stops the device, rewinds it and disables the
        // slider.
        QCOMPARE(fixture.device->calls, (QStringList{"stop", "setPosition 0"}));
        QVERIFY(!window.TrackBar2->isEnabled());
    } else if (next.isEmpty()) {
        // With no row selected there is no next track to work out, and the device is left alone.
        QCOMPARE(fixture.device->calls, QStringList());
    } else {
        QCOMPARE(fixture.device->calls.value(0), "file " + next);
        QCOMPARE(fixture.device->state(), ScriptedMediaDevice::State::Playing);
    }
}

void TestPosition::streamErrorIsReportedOnceAndPlaybackGoesOn()
{
    WindowFixture fixture(WindowFixture::numberedPlaylist(3));
    TForm1 &window = *fixture.window;
    window.selectRow(0);
    window.ListBox1DblClick();
    fixture.device->streamError = QStringLiteral("Could not decode stream.");
    // The position is put at the end as well, so the same tick has both an error to report and a
    // track to follow.
    fixture.device->setReportedPosition(fixture.device->defaultLength);

    // The second tick must neither repeat the message nor move past the second track.
    window.Timer1Timer();
    window.Timer1Timer();
    QCOMPARE(fixture.dialogs.texts(), QStringList{"Could not decode stream."});
    QCOMPARE(fixture.device->openedFile(), QByteArray("/music/2.mp3"));
}

void TestPosition::elapsedTime()
{
    WindowFixture fixture(WindowFixture::numberedPlaylist(1));
    TForm1 &window = *fixture.window;
    window.selectRow(0);
    window.ListBox1DblClick();
    // 65000 ms are one minute and five seconds. Label2 holds the elapsed part with the separator,
    // Label1 the total.
    fixture.device->setReportedPosition(65000);
    window.Timer3Timer();
    QCOMPARE(window.Label2->text(), QStringLiteral("01:05 / "));
    window.stop->click();
    QCOMPARE(window.Label1->text(), QStringLiteral("00:00"));
    // The total is reset by the stop itself; the elapsed time is read after the next tick of its
    // timer.
    window.Timer3Timer();
    QCOMPARE(window.Label2->text(), QStringLiteral("00:00 / "));
}

// An mp3 without a length header has its length estimated at the open and
// revised while it plays; the total time follows, but not after a stop.
void TestPosition::revisedLengthIsShown()
{
    WindowFixture fixture(WindowFixture::numberedPlaylist(1));
    TForm1 &window = *fixture.window;
    fixture.device->defaultLength = 13200;
    window.selectRow(0);
    window.ListBox1DblClick();
    QCOMPARE(window.Label1->text(), QStringLiteral("00:13"));
    // Times are rounded to the nearest second: 89740 ms show as 01:30, while 13200 ms showed as
    // 00:13.
    fixture.device->defaultLength = 89740;
    window.Timer1Timer();
    QCOMPARE(window.Label1->text(), QStringLiteral("01:30"));
    window.stop->click();
    // A playing track would now show 01:30; after a stop the total must stay at zero.
    fixture.device->defaultLength = 90000;
    window.Timer1Timer();
    QCOMPARE(window.Label1->text(), QStringLiteral("00:00"));
}

void TestPosition::volume()
{
    WindowFixture fixture(WindowFixture::numberedPlaylist(2));
    TForm1 &window = *fixture.window;
    // The value is not lost: the slider keeps it, and the device gets it when the first track is
    // opened.
    window.TrackBar1->setValue(200); // nothing open: no effect
    QCOMPARE(fixture.device->calls, QStringList());

    window.selectRow(0);
    window.ListBox1DblClick();
    QCOMPARE(fixture.device->volume(), 200);
    window.TrackBar1->setValue(900);
    QCOMPARE(fixture.device->volume(), 900);
    window.next->click();
    // The volume is set again for the new track and comes last, after the file has been opened.
    QCOMPARE(fixture.device->calls.last(), QStringLiteral("setVolume 900"));
}

void TestPosition::stoppedThumbRestsAtZero_data()
{
    QTest::addColumn<int>("selectedAtEnd");
    QTest::newRow("ended with no row selected") << -1;
    QTest::newRow("stopped while playing") << 0;
}

void TestPosition::stoppedThumbRestsAtZero()
{
    QFETCH(int, selectedAtEnd);
    WindowFixture fixture(WindowFixture::numberedPlaylist(3));
    TForm1 &window = *fixture.window;
    window.selectRow(0);
    window.ListBox1DblClick();
    // Fixes the length, so that 90000 is the middle of the track and 180000 its end.
    fixture.device->defaultLength = 180000;
    fixture.device->setReportedPosition(90000);
    window.Timer1Timer();
    QCOMPARE(window.TrackBar2->value(), 90000);
    if (selectedAtEnd < 0) {
        window.selectRow(-1);
        fixture.device->setReportedPosition(180000);
        window.Timer1Timer(); // the track ends; nothing follows it
        // The end alone leaves the thumb at the far right; the stop is what brings it back.
        QCOMPARE(window.TrackBar2->value(), 180000);
    }
    window.stop->click();
    QCOMPARE(window.TrackBar2->value(), 0);
    QCOMPARE(window.Label1->text(), QStringLiteral("00:00"));
    // The jump to 0 is far more than 1000 ms, yet it comes from the window and must not start a
    // seek.
    QVERIFY(!window.Timer2->isActive());
}

void TestPosition::positionAndElapsedTimersTickTogether_data()
{
    // Selects the way to restart Timer1 in the test below: a seek carried out, a press of the next
    // button or a double click on a row.
    QTest::addColumn<QString>("restart"); // what starts Timer1 again while Timer3 runs on

    QTest::newRow("seek carried out") << "seek";
    QTest::newRow("seek cancelled by a new track") << "next";
    QTest::newRow("a track picked after playback ended") << "pick";
}

// Started apart, the two one-second timers would wake the window at two
// moments of every second, paused included.
void TestPosition::positionAndElapsedTimersTickTogether()
{
    QFETCH(QString, restart);

    WindowFixture fixture(WindowFixture::numberedPlaylist(3));
    TForm1 &window = *fixture.window;
    window.selectRow(0);
    window.ListBox1DblClick();
    fixture.device->defaultLength = 180000;
    if (restart == "pick") {
        window.selectRow(-1); // nothing follows the track, which now ends
        fixture.device->setReportedPosition(180000);
    } else {
        fixture.device->setReportedPosition(5000);
    }
    // In the seek and next cases this tick moves the slider to 5000, so the drag to 60000 is a far
    // one. In the pick case the tick meets the end of the track and puts Timer1 to rest.
    window.Timer1Timer();
    if (restart != "pick")
        window.TrackBar2->setValue(60000); // the user's drag: the seek waits
    QVERIFY(!window.Timer1->isActive());

    // Real time has to pass to bring the timers apart. Timer3 is now 300 ms further into its
    // second, so a Timer1 simply started afresh would be due about 300 ms after it, well over the
    // 50 ms allowed.
    QTest::qWait(300);
    if (restart == "seek")
        window.Timer2Timer();
    else if (restart == "next")
        window.next->click();
    else {
        window.selectRow(1);
        window.ListBox1DblClick();
    }
    // A stopped QTimer reports a remaining time of -1, and two stopped timers would look perfectly
    // in step, so both must be running before they are compared.
    QVERIFY(window.Timer1->isActive());
    QVERIFY(window.Timer3->isActive());
    QVERIFY2(qAbs(window.Timer1->remainingTime() - window.Timer3->remainingTime()) <= 50,
             qPrintable(QStringLiteral("Timer1 due in %1 ms, Timer3 in %2 ms")
                            .arg(window.Timer1->remainingTime())
                            .arg(window.Timer3->remainingTime())));
}

QTEST_MAIN(TestPosition)
#include "tst_position.moc"
