// The MPRIS2 interfaces on a private session bus (the test runs under
// dbus-run-session), driven by a QtDBus client on a connection of its own, so
// every call and signal goes through the bus daemon. The window runs on the
// scripted device; its one-second seek timer is fired by hand.
#include "mprisclient.h"
#include "mpristestcase.h"

#include <QCheckBox>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <sys/stat.h>
#include <unistd.h>

// Drives the player from outside, as a desktop would, and checks both ends: what the scripted
// device was told and what the bus reports. A test calls startWindow() first, which sets up the
// window and its service, then acts through an MprisClient or the window's own buttons and timers.
// Results are read from the device's recorded calls, the client's property reads and collected
// signals, and the recorded message boxes. Next and Previous are carried out from the event loop
// after the reply, so a test must let events run before looking at their effect.
class TestMpris : public MprisTestCase {
    Q_OBJECT

private Q_SLOTS:
    void identity();
    void methods_data();
    void methods();
    void metadata_data();
    void metadata();
    void announcements_data();
    void announcements();
    void seekIsSignalled();
    void seekSoonAfterTrackChange();
    void seekBurstIsCoalesced_data();
    void seekBurstIsCoalesced();
    void trackStepBurstIsCoalesced_data();
    void trackStepBurstIsCoalesced();
    void trackStepBurstTakesTheLatest_data();
    void trackStepBurstTakesTheLatest();
    void endAfterClearStops();
    void failureGoesToTheErrorReport();
    void floodDuringBoxLeavesOneBox();
    void shuffleSetDuringBoxKeepsLastWord();
    void raiseAndQuit();
    void quitDuringBoxClosesWindow();
    void takenNameGetsAnInstanceName();
    void withoutBusNothingIsSaid();
};

void TestMpris::identity()
{
    startWindow();
    MprisClient client;
    QVERIFY(client.isConnected());
    // Asks the bus daemon itself who owns the name, independently of what the service believes.
    QVERIFY(
        QDBusConnection::sessionBus().interface()->isServiceRegistered(MprisNames::serviceName));
    const QString root = MprisNames::rootInterface;
    QCOMPARE(client.read("Identity", root).toString(), QStringLiteral("Ostrel Player 2.0"));
    QCOMPARE(client.read("DesktopEntry", root).toString(), QStringLiteral("ostrel-player"));
    QCOMPARE(client.read("CanQuit", root).toBool(), true);
    QCOMPARE(client.read("CanRaise", root).toBool(), true);
    QCOMPARE(client.read("HasTrackList", root).toBool(), false);
    // Read without naming the root interface, as this property and Rate belong to the player
    // interface.
    QCOMPARE(client.read("CanControl").toBool(), true);
    QCOMPARE(client.read("Rate").toDouble(), 1.0);
}

// One row per command: the state it meets, the call, what the device was told,
// and what PlaybackStatus and Position read afterwards.
void TestMpris::methods_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QVariantList>("args"); // "current track" stands for the track id
    // The complete list in order, so an extra call to the device fails the row too.
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QString>("status");
    QTest::addColumn<qlonglong>("position"); // -1: not checked

    // The bus counts in microseconds, the device and the window in milliseconds.
    const auto us = [](qlonglong ms) { return ms * 1000; };
    const QVariantList none;
    const QString current = QStringLiteral("current track");
    const QStringList nothing;
    // From 5 s, 30 s ahead. Both the playing and the paused row expect it, since a seek ends in
    // "play" either way.
    const QStringList seekTo35{"setPosition 35000", "play"};

    QTest::newRow("PlayPause, stopped: plays the selected row")
        << "stopped"
        << "PlayPause" << none << startOf(2) << "Playing" << 0LL;
    QTest::newRow("PlayPause, playing: pauses")
        << "playing"
        << "PlayPause" << none << QStringList{"pause"} << "Paused" << us(5000);
    // The device's pause is a toggle: the same call that pauses also resumes.
    QTest::newRow("PlayPause, paused: resumes")
        << "paused"
        << "PlayPause" << none << QStringList{"pause"} << "Playing" << us(5000);
    QTest::newRow("Play, stopped") << "stopped"
                                   << "Play" << none << startOf(2) << "Playing" << 0LL;
    // Nothing may reach the device here, or the track would start over or be toggled into a pause.
    QTest::newRow("Play, playing: goes on") << "playing"
                                            << "Play" << none << nothing << "Playing" << us(5000);
    QTest::newRow("Play, paused: resumes")
        << "paused"
        << "Play" << none << QStringList{"pause"} << "Playing" << -1LL;
    QTest::newRow("Pause, playing") << "playing"
                                    << "Pause" << none << QStringList{"pause"} << "Paused" << -1LL;
    // Passing this on would resume playback, because the device's pause toggles.
    QTest::newRow("Pause, paused: stays paused") << "paused"
                                                 << "Pause" << none << nothing << "Paused" << -1LL;
    QTest::newRow("Pause, stopped: nothing") << "stopped"
                                             << "Pause" << none << nothing << "Stopped" << 0LL;
    // Stopping also rewinds, which is why Position reads 0 afterwards.
    QTest::newRow("Stop") << "playing"
                          << "Stop" << none << QStringList{"stop", "setPosition 0"} << "Stopped"
                          << 0LL;
    QTest::newRow("Next") << "playing"
                          << "Next" << none << startOf(3) << "Playing" << 0LL;
    QTest::newRow("Next, last row, repeat off: stops")
        << "last, repeat off"
        << "Next" << none << QStringList{"stop", "setPosition 0"} << "Stopped" << 0LL;
    QTest::newRow("Previous") << "playing"
                              << "Previous" << none << startOf(1) << "Playing" << 0LL;
    QTest::newRow("Seek +30 s") << "playing"
                                << "Seek" << QVariantList{us(30000)} << seekTo35 << "Playing"
                                << us(35000);
    QTest::newRow("Seek -3 s") << "playing"
                               << "Seek" << QVariantList{us(-3000)}
                               << QStringList{"setPosition 2000", "play"} << "Playing" << us(2000);
    // 5000 - 60000 = -55000 ms, which is held to 0; a SetPosition below 0 is dropped instead.
    QTest::newRow("Seek before the start: to 0")
        << "playing"
        << "Seek" << QVariantList{us(-60000)} << QStringList{"setPosition 0", "play"} << "Playing"
        << 0LL;
    QTest::newRow("Seek +0.5 s: explicit, however near")
        << "playing"
        << "Seek" << QVariantList{us(500)} << QStringList{"setPosition 5500", "play"} << "Playing"
        << us(5500);
    // 1000 - 900 = 100 ms.
    QTest::newRow("Seek -0.9 s at 1 s")
        << "at 1 s"
        << "Seek" << QVariantList{us(-900)} << QStringList{"setPosition 100", "play"} << "Playing"
        << us(100);
    QTest::newRow("Seek, paused: plays on from there")
        << "paused"
        << "Seek" << QVariantList{us(30000)} << seekTo35 << "Playing" << us(35000);
    // 1000 + 30000 = 31000 ms.
    QTest::newRow("Seek in the first 1.2 s: carried out")
        << "at 1 s"
        << "Seek" << QVariantList{us(30000)} << QStringList{"setPosition 31000", "play"}
        << "Playing" << us(31000);
    // 5000 + 200000 = 205000 ms lies beyond the 180000 ms of the track, so entry 3 is started.
    QTest::newRow("Seek past the end: next entry")
        << "playing"
        << "Seek" << QVariantList{us(200000)} << startOf(3) << "Playing" << 0LL;
    QTest::newRow("Seek, stopped: nothing")
        << "stopped"
        << "Seek" << QVariantList{us(30000)} << nothing << "Stopped" << 0LL;
    QTest::newRow("SetPosition 19.5 s at 1 s")
        << "at 1 s"
        << "SetPosition" << QVariantList{current, us(19500)}
        << QStringList{"setPosition 19500", "play"} << "Playing" << us(19500);
    QTest::newRow("SetPosition 60 s")
        << "playing"
        << "SetPosition" << QVariantList{current, us(60000)}
        << QStringList{"setPosition 60000", "play"} << "Playing" << us(60000);
    // The id names a track that is not the open one, as happens when a client's call crosses a
    // track change.
    QTest::newRow("SetPosition, another track: nothing")
        << "playing"
        << "SetPosition"
        << QVariantList{QVariant::fromValue(QDBusObjectPath("/org/ostrel/player/track/99")),
                        us(60000)}
        << nothing << "Playing" << us(5000);
    // 180001 ms is one millisecond more than the track's length.
    QTest::newRow("SetPosition past the length: nothing")
        << "playing"
        << "SetPosition" << QVariantList{current, us(180001)} << nothing << "Playing" << us(5000);
    QTest::newRow("SetPosition below 0: nothing")
        << "playing"
        << "SetPosition" << QVariantList{current, us(-1)} << nothing << "Playing" << us(5000);
    // The call still gets a normal reply, not an error, though nothing is opened.
    QTest::newRow("OpenUri: takes nothing")
        << "playing"
        << "OpenUri" << QVariantList{QStringLiteral("file:///music/9.mp3")} << nothing << "Playing"
        << us(5000);
}

// Runs one row: brings the window to the start state, sends the call over the bus, lets deferred
// work finish, then compares the device's calls, the status and the position.
void TestMpris::methods()
{
    QFETCH(QString, start);
    QFETCH(QString, method);
    QFETCH(QVariantList, args);
    QFETCH(QStringList, calls);
    QFETCH(QString, status);
    QFETCH(qlonglong, position);

    startWindow(start);
    TForm1 &window = *m_fixture->window;
    MprisClient client;
    for (QVariant &arg : args) {
        // The id exists only once the window has started its track, so the table carries a
        // placeholder that is swapped here for the value read from the bus.
        if (arg == QVariant(QStringLiteral("current track"))) {
            const QVariant id = client.metadata().value(QStringLiteral("mpris:trackid"));
            QCOMPARE(id.metaType(), QMetaType::fromType<QDBusObjectPath>());
            arg = id;
        }
    }

    const QDBusMessage reply = client.call(method, args);
    QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
    // A Next or Previous is carried out once the calls delivered with it have been taken.
    QCoreApplication::sendPostedEvents();
    // Firing a waiting seek by hand brings any call it makes to the device into the comparison
    // below.
    if (window.Timer2->isActive())
        window.Timer2Timer(); // one second later, the deferred seek

    QCOMPARE(m_fixture->device->calls, calls);
    QCOMPARE(client.read("PlaybackStatus").toString(), status);
    if (position >= 0) {
        const QVariant read = client.read("Position");
        // MPRIS defines Position as a 64-bit integer, and a strict client rejects a narrower type
        // even when the number is right.
        QCOMPARE(read.metaType(), QMetaType::fromType<qlonglong>());
        QCOMPARE(read.toLongLong(), position);
    }
    QVERIFY(m_fixture->dialogs.messages.isEmpty());
}

void TestMpris::metadata_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("url");

    // The second entry is the one that gets played, so the title and URL come from the second
    // line.
    QTest::newRow("plain") << QByteArray("/music/1.mp3\n/music/2.mp3\n") << 83500 << "2.mp3"
                           << "file:///music/2.mp3";
    // The URL holds the percent-encoded UTF-8 bytes of the name, with the space as %20, while the
    // title stays readable.
    QTest::newRow("Cyrillic and a space")
        << QByteArray("/m/a.mp3\n/m/Моя пісня.mp3\n") << 1000 << QStringLiteral("Моя пісня.mp3")
        << "file:///m/%D0%9C%D0%BE%D1%8F%20%D0%BF%D1%96%D1%81%D0%BD%D1%8F.mp3";
    // The byte is no valid UTF-8: the title shows a replacement character, but the URL keeps the
    // raw byte as %FF and so still names the file. The length of 0 must be published as 0.
    QTest::newRow("not UTF-8") << QByteArray("/m/a.mp3\n/m/\xff.mp3\n") << 0
                               << QString::fromUtf8("\xff.mp3") << "file:///m/%FF.mp3";
}

void TestMpris::metadata()
{
    QFETCH(QByteArray, content);
    QFETCH(int, length);
    QFETCH(QString, title);
    QFETCH(QString, url);

    startWindow("stopped", content);
    MprisClient client;
    const QVariantMap before = client.metadata();
    // With nothing started, the track id is the sole entry, and it holds the path that stands for
    // no track.
    QCOMPARE(before.keys(), QStringList{"mpris:trackid"});
    QCOMPARE(before.value("mpris:trackid").value<QDBusObjectPath>().path(), MprisService::noTrack);

    // The device's lengths are keyed by the path's raw bytes, which keeps the row that is not
    // UTF-8 distinct.
    const QByteArray path = content.split('\n').at(1);
    m_fixture->device->lengths[path] = length;
    QVERIFY(client.call("Play").type() == QDBusMessage::ReplyMessage);
    const QVariantMap playing = client.metadata();
    const QVariant id = playing.value("mpris:trackid");
    QCOMPARE(id.metaType(), QMetaType::fromType<QDBusObjectPath>());
    QVERIFY(id.value<QDBusObjectPath>().path() != MprisService::noTrack);
    // The MPRIS specification reserves paths under this prefix, so a player's own track ids must
    // lie elsewhere.
    QVERIFY(!id.value<QDBusObjectPath>().path().startsWith("/org/mpris/"));
    QCOMPARE(playing.value("mpris:length").metaType(), QMetaType::fromType<qlonglong>());
    QCOMPARE(playing.value("mpris:length").toLongLong(), qlonglong(length) * 1000);
    QCOMPARE(playing.value("xesam:title").toString(), title);
    QCOMPARE(playing.value("xesam:url").toString(), url);

    // Each start is a new track, the same entry again included.
    QVERIFY(client.call("Previous").type() == QDBusMessage::ReplyMessage);
    // Entry 1 and then entry 2 again: the title is the same as before, but the id must differ, or
    // a late SetPosition meant for the first playing would be accepted in the second.
    QVERIFY(client.call("Next").type() == QDBusMessage::ReplyMessage);
    const QVariantMap again = client.metadata();
    QVERIFY(again.value("mpris:trackid") != id);
    QCOMPARE(again.value("xesam:title").toString(), title);
}

// What the window does by itself is announced too, once per change, with only
// the properties that changed.
void TestMpris::announcements_data()
{
    // One of the words handled in announcements(), or else the object name of the button to click.
    QTest::addColumn<QString>("action");
    QTest::addColumn<QVariantMap>("changed"); // a null value: changed, value not checked

    QTest::newRow("pause button") << "pause"
                                  << QVariantMap{{"PlaybackStatus", QStringLiteral("Paused")}};
    // Stopping also takes away pausing and seeking, and all three changes must arrive in a single
    // signal.
    QTest::newRow("stop button") << "stop"
                                 << QVariantMap{{"PlaybackStatus", QStringLiteral("Stopped")},
                                                {"CanPause", false},
                                                {"CanSeek", false}};
    // The status stays Playing across the step, so it must not be announced again.
    QTest::newRow("next button") << "next" << QVariantMap{{"Metadata", QVariant()}};
    QTest::newRow("volume slider") << "volume" << QVariantMap{{"Volume", 0.25}};
    // Repeat is on when the window starts, so one click turns it off.
    QTest::newRow("repeat button")
        << "BitBtn3" << QVariantMap{{"LoopStatus", QStringLiteral("None")}};
    QTest::newRow("shuffle button") << "BitBtn4" << QVariantMap{{"Shuffle", true}};
    // The track plays on after the clearing, so PlaybackStatus is not among the changes.
    QTest::newRow("clear the playlist")
        << "BitBtn1"
        << QVariantMap{{"CanGoNext", false}, {"CanGoPrevious", false}, {"CanPlay", false}};
    // A moved position is not announced as a changed property; MPRIS has the Seeked signal for
    // that.
    QTest::newRow("seek by the slider") << "seek" << QVariantMap{};
    QTest::newRow("new length learnt") << "length" << QVariantMap{{"Metadata", QVariant()}};
}

// Performs one action in the window and expects one PropertiesChanged signal with exactly the
// row's properties, or none for an empty row.
void TestMpris::announcements()
{
    QFETCH(QString, action);
    QFETCH(QVariantMap, changed);

    startWindow();
    TForm1 &window = *m_fixture->window;
    MprisClient client;
    // Lets the signals from starting up arrive, so that clearing the list drops them and they are
    // not counted as the action's.
    settle();
    client.changes.clear();

    if (action == "volume") {
        window.TrackBar1->setValue(250);
    } else if (action == "seek") {
        window.TrackBar2->setValue(60000);
        // The slider's seek waits for this timer; firing it carries the seek out without the
        // one-second delay.
        window.Timer2Timer();
    } else if (action == "length") {
        m_fixture->device->lengths["/music/2.mp3"] = 200000;
        // The window learns of the new length when this timer polls the device.
        window.Timer1Timer();
    } else {
        // The lookup goes by object name, so a renamed button would give a null pointer here.
        window.findChild<QPushButton *>(action)->click();
    }

    // With no signal to wait for, the events are run to the end before the count is taken.
    if (changed.isEmpty()) {
        settle();
        QCOMPARE(client.changes.size(), 0);
        return;
    }
    QTRY_COMPARE(client.changes.size(), 1);
    // The wait above ends at the first signal; running the remaining events shows whether a second
    // one follows.
    settle();
    QCOMPARE(client.changes.size(), 1);
    const QVariantMap got = client.changes.first();
    // Both maps are sorted by key, so this compares the sets of properties and fails on one too
    // many as well as on one missing.
    QCOMPARE(got.keys(), changed.keys());
    for (auto it = changed.cbegin(); it != changed.cend(); ++it) {
        if (it.value().isValid())
            QCOMPARE(got.value(it.key()), it.value());
    }
    // 200000 ms is 200000000 microseconds.
    if (action == "length")
        QCOMPARE(got.value("Metadata").toMap().value("mpris:length").toLongLong(), 200000000LL);
}

void TestMpris::seekIsSignalled()
{
    startWindow();
    MprisClient client;
    QVERIFY(client.call("Seek", {qlonglong(30000000)}).type() == QDBusMessage::ReplyMessage);
    // 5 s + 30 s = 35 s: the signal carries the position reached, not the offset.
    QTRY_COMPARE(client.seeks, QList<qlonglong>{35000000});
    QVERIFY(!m_fixture->window->Timer2->isActive()); // no drag's seek to follow
    // Gives a doubled signal time to arrive before the count is checked again.
    settle();
    QCOMPARE(client.seeks.size(), 1);
}

// "playerctl next; playerctl position 8": the new track is not yet 1.2 s in,
// where a drag of the slider would be ignored; the bus's seek is carried out.
void TestMpris::seekSoonAfterTrackChange()
{
    startWindow();
    MprisClient client;
    QCOMPARE(client.call("Next").type(), QDBusMessage::ReplyMessage);
    // Places the new track at 0.3 s, well inside the first 1.2 s.
    m_fixture->device->setReportedPosition(300);
    // Read after the step, because the track before it had another id and a SetPosition with that
    // one would be dropped.
    const QVariant track = client.metadata().value(QStringLiteral("mpris:trackid"));
    // Clears the record of starting the new track, so that only the seek is compared.
    m_fixture->device->calls.clear();
    QCOMPARE(client.call("SetPosition", {track, qlonglong(8000000)}).type(),
             QDBusMessage::ReplyMessage);
    // Checked straight after the reply, with no events run in between: a single seek is not put
    // off as a track step is.
    QCOMPARE(m_fixture->device->calls, (QStringList{"setPosition 8000", "play"}));
    QCOMPARE(client.read("Position").toLongLong(), 8000000LL);
    QTRY_COMPARE(client.seeks, QList<qlonglong>{8000000});
}

// A jog wheel or a script: 10,000 seeks sent without waiting are all answered, and the
// device is moved far fewer times, to where they lead together. Starts at 5 s of 180 s.
void TestMpris::seekBurstIsCoalesced_data()
{
    QTest::addColumn<QString>("burst");
    QTest::addColumn<qlonglong>("position");

    // 5 s + 10000 * 10 ms = 105 s.
    QTest::newRow("Seeks of +10 ms add up") << "Seek +10 ms" << 105000000LL;
    // The last call asks for 10000 * 10 ms = 100 s.
    QTest::newRow("the latest SetPosition wins") << "SetPosition 10 ms each" << 100000000LL;
    // 60 s - 9999 * 5 ms = 60 s - 49.995 s = 10.005 s.
    QTest::newRow("Seeks add to the SetPosition before them")
        << "SetPosition 60 s, then Seek -5 ms" << 10005000LL;
}

// Sends the burst without waiting for replies, then checks that the calls succeeded, that the
// device was moved rarely, and that the final position is the one the whole burst adds up to.
void TestMpris::seekBurstIsCoalesced()
{
    QFETCH(QString, burst);
    QFETCH(qlonglong, position);

    startWindow();
    MprisClient client;
    // Read before the burst, as each SetPosition must name the open track to be accepted.
    const QVariant track = client.metadata().value(QStringLiteral("mpris:trackid"));
    QCOMPARE(track.metaType(), QMetaType::fromType<QDBusObjectPath>());
    ScriptedMediaDevice &device = *m_fixture->device;
    // A real device spends a moment in each seek, while further calls arrive.
    device.whileSeeking = [] { QThread::usleep(1000); };

    constexpr int kCalls = 10000;
    QList<QDBusPendingCall> calls;
    for (int i = 1; i <= kCalls; ++i) {
        if (burst == u"Seek +10 ms")
            calls << client.callAsync(QStringLiteral("Seek"), {qlonglong(10000)});
        else if (burst == u"SetPosition 10 ms each")
            calls << client.callAsync(QStringLiteral("SetPosition"), {track, qlonglong(i) * 10000});
        else if (i == 1)
            calls << client.callAsync(QStringLiteral("SetPosition"), {track, qlonglong(60000000)});
        else
            calls << client.callAsync(QStringLiteral("Seek"), {qlonglong(-5000)});
    }
    QVERIFY(MprisClient::waitForReplies(calls, 120000));
    QVERIFY(std::none_of(calls.cbegin(), calls.cend(),
                         [](const QDBusPendingCall &call) { return call.isError(); }));
    // The last gathered seek may still be waiting when the final reply is in, so it is let through
    // before the device's calls are counted.
    settle();

    const qsizetype seeks =
        std::count_if(device.calls.cbegin(), device.calls.cend(),
                      [](const QString &call) { return call.startsWith(u"setPosition "); });
    // At most 499 moves for 10000 calls, and at least one, so that dropping the whole burst does
    // not pass either.
    QVERIFY2(seeks >= 1 && seeks * 20 < kCalls, qPrintable(QString::number(seeks)));
    // Merging must not lose a single offset: one Seek left out would shift this by 5 or 10 ms.
    QCOMPARE(client.read("Position").toLongLong(), position);
    QCOMPARE(client.read("PlaybackStatus").toString(), QStringLiteral("Playing"));
    QVERIFY(m_fixture->dialogs.messages.isEmpty());
}

void TestMpris::trackStepBurstIsCoalesced_data()
{
    QTest::addColumn<QStringList>("methods");
    QTest::newRow("Next") << QStringList{"Next"};
    QTest::newRow("Previous") << QStringList{"Previous"};
    QTest::newRow("Next and Previous in turn") << QStringList{"Next", "Previous"};
}

// A flood of unawaited Next or Previous calls: every call is answered, and the
// device opens a few files, not one per call.
void TestMpris::trackStepBurstIsCoalesced()
{
    QFETCH(QStringList, methods);

    startWindow();
    MprisClient client;
    // A reference to the device owned by the fixture, valid as long as the fixture is.
    ScriptedMediaDevice &device = *m_fixture->device;
    // A real device spends a moment in each open, while further calls arrive.
    device.whileOpening = [] { QThread::usleep(2000); };
    // The window has already opened a file to reach its playing state, and that one must not
    // count.
    const int opensBefore = device.openCount();

    constexpr int kCalls = 1000;
    QList<QDBusPendingCall> calls;
    for (int i = 0; i < kCalls; ++i)
        calls << client.callAsync(methods[i % methods.size()]);
    QVERIFY(MprisClient::waitForReplies(calls, 120000));
    QVERIFY(std::none_of(calls.cbegin(), calls.cend(),
                         [](const QDBusPendingCall &call) { return call.isError(); }));
    // The last step waits for the event loop, so it has to run before the opens are counted.
    settle();

    const int opens = device.openCount() - opensBefore;
    // At most 49 opens for 1000 calls, and at least one.
    QVERIFY2(opens >= 1 && opens * 20 < kCalls, qPrintable(QString::number(opens)));
    QCOMPARE(client.read("PlaybackStatus").toString(), QStringLiteral("Playing"));
    QVERIFY(m_fixture->dialogs.messages.isEmpty());
}

void TestMpris::trackStepBurstTakesTheLatest_data()
{
    QTest::addColumn<QStringList>("methods");
    QTest::addColumn<QStringList>("calls");
    // Starting from entry 2, the last step alone decides: Previous gives entry 1, whereas adding
    // the steps up would give entry 3.
    QTest::newRow("Next, Next, Previous") << QStringList{"Next", "Next", "Previous"} << startOf(1);
    QTest::newRow("Previous, Previous, Next")
        << QStringList{"Previous", "Previous", "Next"} << startOf(3);
}

// Steps taken in one turn of the event loop are carried out as the latest of them, once.
void TestMpris::trackStepBurstTakesTheLatest()
{
    QFETCH(QStringList, methods);
    QFETCH(QStringList, calls);
    startWindow();
    for (const QString &method : std::as_const(methods)) {
        // Calls the service directly and not over the bus, which guarantees that the event loop
        // does not run between the steps.
        if (method == u"Next")
            m_service->next();
        else
            m_service->previous();
    }
    // Taking a step only notes it; the device hears nothing until events are processed.
    QVERIFY(m_fixture->device->calls.isEmpty());
    settle();
    QCOMPARE(m_fixture->device->calls, calls);
}

// Cleared while a track plays: at its end nothing follows, and the desktop is told
// that playback stopped.
void TestMpris::endAfterClearStops()
{
    startWindow();
    TForm1 &window = *m_fixture->window;
    MprisClient client;
    // Empties the list but leaves the open track playing, as the next line checks.
    window.BitBtn1->click();
    QCOMPARE(client.read("PlaybackStatus").toString(), QStringLiteral("Playing"));
    // Puts the position at the track's full length, which the next tick of the polling timer takes
    // for its end.
    m_fixture->device->setReportedPosition(m_fixture->device->defaultLength);
    window.Timer1Timer();
    QCOMPARE(client.read("PlaybackStatus").toString(), QStringLiteral("Stopped"));
    // With nothing left to play, the polling must end as well.
    QVERIFY(!window.Timer1->isActive());
    // The clearing announced changes of its own, so the stop is looked for among all the signals
    // received.
    QTRY_VERIFY(
        std::any_of(client.changes.cbegin(), client.changes.cend(), [](const QVariantMap &changed) {
            return changed.value("PlaybackStatus").toString() == u"Stopped";
        }));
}

void TestMpris::failureGoesToTheErrorReport()
{
    startWindow();
    MprisClient client;
    // The playlist file turns into a folder: reading the next entry fails.
    QVERIFY(QFile::remove(QFile::decodeName(m_fixture->playlistPath())));
    // A folder at the playlist's path cannot be read as a file, so looking up the next entry fails
    // whatever the user's permissions are.
    QVERIFY(::mkdir(m_fixture->playlistPath().constData(), 0755) == 0);
    const QDBusMessage reply = client.call("Next");
    // The reply reports only that the step was taken; its failure shows up in the message box
    // later.
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    // The step is carried out once the calls delivered with it have been taken.
    QTRY_COMPARE(m_fixture->dialogs.messages.size(), 1);
    // The box is headed by the entry that was playing, as the next one could not be read.
    QCOMPARE(m_fixture->dialogs.messages[0].caption, QStringLiteral("2. 2.mp3"));
    QVERIFY2(m_fixture->dialogs.messages[0].text.contains("o_playlist.ini"),
             qPrintable(m_fixture->dialogs.messages[0].text));
    // A step that fails before anything is opened leaves the current track running.
    QCOMPARE(client.read("PlaybackStatus").toString(), QStringLiteral("Playing"));
}

// Media keys held down, or a script, while the list holds files that cannot be
// opened: the calls wait for the open box instead of opening boxes inside it.
void TestMpris::floodDuringBoxLeavesOneBox()
{
    startWindow("stopped");
    // With every entry unopenable, any attempt to play ends in a box, whichever row is tried.
    for (int entry = 1; entry <= 3; ++entry)
        m_fixture->device->unopenable.insert("/music/" + QByteArray::number(entry) + ".mp3");
    RecordingDialogs &dialogs = m_fixture->dialogs;
    MprisClient client;
    int answered = 0;
    int failedCalls = 0;
    // Negative until the flood has been sent; it then holds the number of boxes seen by that time.
    qsizetype boxesDuringFlood = -1;
    dialogs.whileShown = [&](const RecordingDialogs::Message &) {
        // Playing again after the first box opens a second one, which must not send another flood.
        if (boxesDuringFlood >= 0)
            return;
        QList<QDBusPendingCall> calls;
        for (int i = 0; i < 3600; ++i)
            calls << client.callAsync("Play");
        // The replies have to arrive while the box is still open. If they don't, this leaves the
        // callback alone, and the count below stays at -1 and fails the test.
        QVERIFY(MprisClient::waitForReplies(calls, 60000));
        for (const QDBusPendingCall &call : calls) {
            ++answered;
            failedCalls += call.isError() ? 1 : 0;
        }
        boxesDuringFlood = dialogs.messages.size();
    };
    // Returns only after the box has closed, so the counters can be compared right away.
    m_fixture->window->play->click();
    QCOMPARE(answered, 3600);
    QCOMPARE(failedCalls, 0);
    QCOMPARE(boxesDuringFlood, 1);
    settle();
    // The calls, coalesced, ran once after the box: one more failure, one more box.
    QCOMPARE(dialogs.messages.size(), 2);
    // The second box opened after the first had closed, not on top of it.
    QCOMPARE(dialogs.deepestNesting, 1);
    QCOMPARE(client.read("PlaybackStatus").toString(), QStringLiteral("Stopped"));
}

// A double-click plays the clicked row with shuffle suspended and then puts it
// back; a Shuffle set from the desktop meanwhile is the user's later word.
void TestMpris::shuffleSetDuringBoxKeepsLastWord()
{
    startWindow("stopped");
    // The selected row is the one made unopenable, so the double-click ends in a box while shuffle
    // is suspended.
    m_fixture->device->unopenable.insert("/music/2.mp3");
    TForm1 &window = *m_fixture->window;
    MprisClient client;
    m_fixture->dialogs.whileShown = [&](const RecordingDialogs::Message &) {
        // Lands between the saving of the old setting and its restoring, where putting back the
        // saved "off" would undo it.
        QCOMPARE(client.write("Shuffle", true).type(), QDBusMessage::ReplyMessage);
    };
    QVERIFY(!window.rand->isChecked());
    window.ListBox1DblClick();
    settle();
    QCOMPARE(m_fixture->dialogs.messages.size(), 1);
    // The button and the bus property are checked separately, since both must show the later
    // choice.
    QVERIFY(window.rand->isChecked());
    QCOMPARE(client.read("Shuffle").toBool(), true);
}

void TestMpris::raiseAndQuit()
{
    startWindow();
    TForm1 &window = *m_fixture->window;
    MprisClient client;
    // The fixture does not show its window, which makes the effect of Raise visible here.
    QVERIFY(!window.isVisible());
    QVERIFY(client.call("Raise", {}, MprisNames::rootInterface).type() ==
            QDBusMessage::ReplyMessage);
    QVERIFY(window.isVisible());
    QVERIFY(client.call("Quit", {}, MprisNames::rootInterface).type() ==
            QDBusMessage::ReplyMessage);
    QVERIFY(!window.isVisible());
}

// A box nobody dismisses (the sound server went away, the session is ending)
// does not hold Quit back: the window closes while the box is still open.
void TestMpris::quitDuringBoxClosesWindow()
{
    startWindow("stopped");
    for (int entry = 1; entry <= 3; ++entry)
        m_fixture->device->unopenable.insert("/music/" + QByteArray::number(entry) + ".mp3");
    TForm1 &window = *m_fixture->window;
    // Shown first, so that its being hidden later can only come from Quit.
    window.show();
    QVERIFY(window.isVisible());
    MprisClient client;
    int boxes = 0;
    // Starts as true, so the test also fails if the callback is never run.
    bool visibleAfterQuit = true;
    m_fixture->dialogs.whileShown = [&](const RecordingDialogs::Message &) {
        ++boxes;
        QVERIFY(client.call("Quit", {}, MprisNames::rootInterface).type() ==
                QDBusMessage::ReplyMessage);
        // Taken inside the callback, while the box is still open; checking after the click would
        // not show that the window closed before the box did.
        visibleAfterQuit = window.isVisible();
    };
    window.play->click();
    settle();
    // Once the window is closed, no further box may follow, although the other entries cannot be
    // opened either.
    QCOMPARE(boxes, 1);
    QCOMPARE(visibleAfterQuit, false);
}

void TestMpris::takenNameGetsAnInstanceName()
{
    // This first service takes the plain name and holds it for the whole test.
    startWindow();
    const QString second = QStringLiteral("mpris test second");
    {
        WindowFixture other(WindowFixture::numberedPlaylist(1));
        // The bus ties a name to a connection, so the second service needs one of its own to find
        // the name taken, even within one process.
        const QDBusConnection bus =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, second);
        WindowBusPlayer player(*other.window);
        MprisService service(player, bus);
        // The process id ends the name; clients that list names by prefix find this player beside
        // the first.
        const QString instance =
            MprisNames::serviceName + MprisNames::instanceSuffix + QString::number(::getpid());
        QCOMPARE(service.busName(), instance);
        MprisClient client(instance);
        QCOMPARE(client.read("PlaybackStatus").toString(), QStringLiteral("Stopped"));
        // The plain name must still lead to the first window, which plays, while the second has
        // not been started.
        QCOMPARE(MprisClient().read("PlaybackStatus").toString(), QStringLiteral("Playing"));
    }
    // The block above has ended, so the service and its copy of the connection are gone before the
    // connection is closed by name.
    QDBusConnection::disconnectFromBus(second);
}

void TestMpris::withoutBusNothingIsSaid()
{
    // Turns any warning printed from here on into a failure, those from the bus library included.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    WindowFixture fixture(WindowFixture::numberedPlaylist(2));
    const QString name = QStringLiteral("mpris test nowhere");
    {
        // No socket exists at this path, so the connection comes back unconnected at once, and the
        // service has to cope with it.
        const QDBusConnection nowhere =
            QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), name);
        QVERIFY(!nowhere.isConnected());
        WindowBusPlayer player(*fixture.window);
        MprisService service(player, nowhere);
        QVERIFY(!service.isRegistered());
        QVERIFY(service.busName().isEmpty());
        // Changes of state would normally be announced; without a bus the window must work as
        // usual and stay silent.
        fixture.window->play->click();
        fixture.window->pause->click();
        QCOMPARE(fixture.window->playbackStatus(), TForm1::PlaybackStatus::Paused);
        settle();
    }
    QDBusConnection::disconnectFromBus(name);
    QVERIFY(fixture.dialogs.messages.isEmpty());
}

// Creates a full application object, which the window's widgets need.
QTEST_MAIN(TestMpris)
#include "tst_mpris.moc"
