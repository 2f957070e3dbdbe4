// The MPRIS2 interfaces on a private session bus (the test runs under
// dbus-run-session), driven by a QtDBus client on a connection of its own, so
// every call and signal goes through the bus daemon. The window runs on the
// scripted device; its one-second seek timer is fired by hand.
#include "app/windowbusplayer.h"
#include "mpris/mprisservice.h"
#include "windowfixture.h"

#include <QCheckBox>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads, writes and change signals of properties travel on this standard interface, and the
// interface that owns the property is passed as an argument. That is why read() and write()
// address this one while naming the player's or the root interface inside the call.
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// A client of the player on its own bus connection.
class MprisClient : public QObject {
    Q_OBJECT

public:
    // The service name is a parameter so that a test can talk to a second player registered under
    // an instance name. The connection name is fixed, and connectToBus() returns the existing
    // connection for a name already in use, so two clients alive at once share one connection.
    explicit MprisClient(const QString &service = MprisNames::serviceName)
        : m_service(service),
          m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName))
    {
        // QtDBus matches a remote signal to a slot by the slot's string signature, so the
        // parameter types must mirror what goes over the wire: a string, a map of variants and a
        // string list. A changed slot signature would make this connection fail at run time, not
        // at compile time.
        m_bus.connect(m_service, MprisNames::objectPath, propertiesInterface,
                      QStringLiteral("PropertiesChanged"), this,
                      SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
        // The position in Seeked is a 64-bit integer, in microseconds, hence qlonglong in the
        // slot.
        m_bus.connect(m_service, MprisNames::objectPath, MprisNames::playerInterface,
                      QStringLiteral("Seeked"), this, SLOT(onSeeked(qlonglong)));
    }
    ~MprisClient() override
    {
        // The member gives up its reference first. disconnectFromBus() only forgets the name, and
        // the connection itself closes when the last QDBusConnection referring to it is gone.
        m_bus = QDBusConnection(QString());
        QDBusConnection::disconnectFromBus(connectionName);
    }

    // Tells a client that could not reach the bus from a player that answers wrongly, because both
    // would otherwise show up as empty reads.
    bool isConnected() const { return m_bus.isConnected(); }

    // Calls a method and waits for the reply, letting the player's side run meanwhile.
    QDBusMessage call(const QString &method, const QVariantList &args = {},
                      const QString &interface = MprisNames::playerInterface)
    {
        // The message is built by hand instead of through a QDBusInterface, so no introspection
        // call is sent first and the reply or error comes back exactly as the player gave it.
        QDBusMessage message =
            QDBusMessage::createMethodCall(m_service, MprisNames::objectPath, interface, method);
        // The wire signature follows from the type held by each QVariant. Times therefore have to
        // be passed as qlonglong, since a plain int would be sent as a 32-bit value.
        message.setArguments(args);
        // The service runs in this same thread, so a plain blocking wait would keep it from
        // answering until the 5,000 ms ran out. BlockWithGui spins the event loop during the wait,
        // which also means that window code, timers and slots can run inside any call().
        return m_bus.call(message, QDBus::BlockWithGui, 5000);
    }

    // Sends a call without waiting for its reply.
    QDBusPendingCall callAsync(const QString &method, const QVariantList &args = {})
    {
        // The returned pending call finishes only while an event loop runs, so callers collect
        // these and then wait with qWaitFor(). This is what lets a test queue thousands of calls
        // before the player handles them.
        QDBusMessage message = QDBusMessage::createMethodCall(m_service, MprisNames::objectPath,
                                                              MprisNames::playerInterface, method);
        message.setArguments(args);
        return m_bus.asyncCall(message);
    }

    // Goes through Get on the bus, so a test sees the value and type that a desktop would see. An
    // error reply or a reply without exactly one argument gives an invalid QVariant, which
    // compares unequal to a real value and so fails the comparisons that expect one.
    QVariant read(const QString &name, const QString &interface = MprisNames::playerInterface)
    {
        const QDBusMessage reply =
            call(QStringLiteral("Get"), {interface, name}, propertiesInterface);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
            return {};
        // Get wraps its result in a variant, so two layers come off here: the QDBusVariant, and
        // then the raw argument that a map such as Metadata arrives in.
        return demarshalled(reply.arguments().first().value<QDBusVariant>().variant());
    }

    // Returns the whole reply rather than a success flag, because the tests also look at the name
    // of the error.
    QDBusMessage write(const QString &name, const QVariant &value)
    {
        // Set takes its value as a D-Bus variant. Wrapping it in QDBusVariant gives that signature
        // while keeping the inner type, so a string sent for a boolean reaches the player as a
        // string.
        return call(QStringLiteral("Set"),
                    {MprisNames::playerInterface, name, QVariant::fromValue(QDBusVariant(value))},
                    propertiesInterface);
    }

    QVariantMap metadata() { return read(QStringLiteral("Metadata")).toMap(); }

    // QtDBus unpacks basic types by itself but leaves a nested map as an undecoded QDBusArgument.
    // Such an argument is taken to be a string-to-variant map here, so a property with another
    // compound type would need its own case.
    static QVariant demarshalled(const QVariant &value)
    {
        if (value.metaType() != QMetaType::fromType<QDBusArgument>())
            return value;
        return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
    }

    // Every PropertiesChanged for the player interface: the changed properties.
    QList<QVariantMap> changes;
    // Positions in microseconds, in order of arrival, so both the count and the values of the
    // signals can be checked.
    QList<qlonglong> seeks;

private Q_SLOTS:
    // Adds one entry for each signal, even if its map is empty, so the size of the list is the
    // number of announcements. The third argument, the list of invalidated names, is ignored: a
    // property announced only there would not show up by name.
    void onPropertiesChanged(const QString &interface, const QVariantMap &changed,
                             const QStringList &)
    {
        // The object has more than one interface and they share this signal, so changes of the
        // others are dropped here and do not disturb the counts.
        if (interface != MprisNames::playerInterface)
            return;
        // Values are decoded on arrival, so that tests can compare them directly and read into a
        // nested Metadata map.
        QVariantMap plain;
        for (auto it = changed.cbegin(); it != changed.cend(); ++it)
            plain.insert(it.key(), demarshalled(it.value()));
        changes.append(plain);
    }
    void onSeeked(qlonglong position) { seeks.append(position); }

private:
    static inline const QString connectionName = QStringLiteral("mpris test client");
    QString m_service;
    QDBusConnection m_bus;
};

// The device calls that make up one start of the entry "/music/<entry>.mp3", in order. Entries
// count from 1 while rows count from 0, so selecting row 1 and playing gives startOf(2). The 500
// is the slider's volume on its 0 to 1000 scale, which the bus reports as 0.5.
const QStringList startOf(int entry)
{
    return {QStringLiteral("file /music/%1.mp3").arg(entry), "open", "play", "setVolume 500"};
}

// Lets queued announcements go out and reach the client.
void settle()
{
    // Runs the event loop for 100 ms. Tests use it in two ways: to drain signals left from the
    // setup before they start counting, and to give an unwanted extra signal time to arrive before
    // they check that there is none.
    QTest::qWait(100);
}

} // namespace

// Each slot is one test, and a slot ending in _data supplies the rows for the test of the same
// name. Tests share nothing but the three pointers below, which startWindow() fills and cleanup()
// empties, so they can run singly or in any order.
class TestMpris : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void identity();
    void methods_data();
    void methods();
    void metadata_data();
    void metadata();
    void metadataFromTags();
    void announcements_data();
    void announcements();
    void seekIsSignalled();
    void seekSoonAfterTrackChange();
    void seekBurstIsCoalesced_data();
    void seekBurstIsCoalesced();
    void endAfterClearStops();
    void writableProperties_data();
    void writableProperties();
    void wrongWritesAreRefused_data();
    void wrongWritesAreRefused();
    void propertiesInterfaceIsDescribedOnceAndReadsAll();
    void metadataTextsAreCleaned_data();
    void metadataTextsAreCleaned();
    void failureGoesToTheErrorReport();
    void floodDuringBoxLeavesOneBox();
    void shuffleSetDuringBoxKeepsLastWord();
    void raiseAndQuit();
    void quitDuringBoxClosesWindow();
    void takenNameGetsAnInstanceName();
    void withoutBusNothingIsSaid();

private:
    // A window on three entries "/music/<n>.mp3" with the service on the test's bus;
    // `start`: "stopped" (row 1 selected, nothing started), "playing" (row 1 playing at
    // 5 s), "paused" (the same, paused), "at 1 s" (row 1 playing at 1 s), or "last,
    // repeat off" (row 3 playing, repeat off).
    void startWindow(const QString &start = QStringLiteral("playing"),
                     const QByteArray &content = WindowFixture::numberedPlaylist(3));

    // The order of these three matters. The service is built on the player and the player on the
    // fixture's window, so they are created from top to bottom and have to be destroyed from
    // bottom to top, which is also what the implicit destructor does.
    std::unique_ptr<WindowFixture> m_fixture;
    std::unique_ptr<WindowBusPlayer> m_player;
    std::unique_ptr<MprisService> m_service;
};

void TestMpris::initTestCase()
{
    // A failure here makes Qt Test skip the test functions, so a missing bus gives one clear
    // message instead of a failure in each test.
    QVERIFY2(QDBusConnection::sessionBus().isConnected(),
             "no session bus: run this test under dbus-run-session");
}

void TestMpris::init()
{
    // The service goes first because it works on the player, and the player goes before the window
    // it refers to.
    m_service.reset();
    m_player.reset();
    m_fixture.reset();
}

void TestMpris::cleanup()
{
    // Runs after each row of a data-driven test as well, so every row gets a new window, and the
    // service of one row is gone before the next row starts its own.
    m_service.reset();
    m_player.reset();
    m_fixture.reset();
}

// Call it once per test, with the pointers empty: the first assignment would otherwise destroy a
// window that the old player and service still refer to. A failed QVERIFY in here returns only
// from this helper, and the test that called it goes on.
void TestMpris::startWindow(const QString &start, const QByteArray &content)
{
    m_fixture = std::make_unique<WindowFixture>(content);
    m_player = std::make_unique<WindowBusPlayer>(*m_fixture->window);
    // The service sits on the shared session connection while clients use one of their own, so
    // requests and signals between them really cross the bus.
    m_service = std::make_unique<MprisService>(*m_player, QDBusConnection::sessionBus());
    QVERIFY(m_service->isRegistered());
    // Clients address the plain name by default, so a service that had to take an instance name
    // would leave them talking to somebody else.
    QCOMPARE(m_service->busName(), MprisNames::serviceName);
    TForm1 &window = *m_fixture->window;
    ScriptedMediaDevice &device = *m_fixture->device;
    // Row 1 is the second entry, "/music/2.mp3", which leaves a neighbour on either side for Next
    // and Previous.
    if (start == "stopped") {
        window.selectRow(1);
    } else if (start == "last, repeat off") {
        // Repeat is on in a new window, so it has to be switched off for Next on the last row to
        // stop instead of wrapping around.
        window.povt->setChecked(false);
        window.selectRow(2);
        window.ListBox1DblClick();
    } else {
        window.selectRow(1);
        window.ListBox1DblClick();
        // The scripted device does not advance by itself. The position is set here, and the tick
        // fired by hand on the next line lets the window take notice of it.
        device.setReportedPosition(start == "at 1 s" ? 1000 : 5000);
        window.Timer1Timer();
        if (start == "paused")
            window.pause->click();
    }
    // Drops the calls made by the start itself, so a test compares only what its own action
    // caused. Settling afterwards lets the announcements of the start go out before the test
    // begins to count.
    device.calls.clear();
    settle();
}

void TestMpris::identity()
{
    startWindow();
    MprisClient client;
    QVERIFY(client.isConnected());
    // Asks the bus daemon rather than the service object, so it confirms that the name is visible
    // to other programs.
    QVERIFY(
        QDBusConnection::sessionBus().interface()->isServiceRegistered(MprisNames::serviceName));
    const QString root = MprisNames::rootInterface;
    QCOMPARE(client.read("Identity", root).toString(), QStringLiteral("Ostrel Player 2.0"));
    QCOMPARE(client.read("DesktopEntry", root).toString(), QStringLiteral("ostrel-player"));
    QCOMPARE(client.read("CanQuit", root).toBool(), true);
    QCOMPARE(client.read("CanRaise", root).toBool(), true);
    QCOMPARE(client.read("HasTrackList", root).toBool(), false);
    QCOMPARE(client.read("CanControl").toBool(), true);
    QCOMPARE(client.read("Rate").toDouble(), 1.0);
}

// One row per command: the state it meets, the call, what the device was told,
// and what PlaybackStatus and Position read afterwards.
void TestMpris::methods_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("method");
    // The track id exists only once the window has started, so rows name it by a placeholder that
    // methods() replaces.
    QTest::addColumn<QVariantList>("args"); // "current track" stands for the track id
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QString>("status");
    // Microseconds, as on the bus, whereas the device calls in the rows are in milliseconds.
    QTest::addColumn<qlonglong>("position"); // -1: not checked

    // Keeps the rows readable in milliseconds: us(5000) is 5,000,000 on the bus. It takes and
    // returns qlonglong because Seek and SetPosition expect 64-bit arguments.
    const auto us = [](qlonglong ms) { return ms * 1000; };
    const QVariantList none;
    const QString current = QStringLiteral("current track");
    const QStringList nothing;
    const QStringList seekTo35{"setPosition 35000", "play"};

    QTest::newRow("PlayPause, stopped: plays the selected row")
        << "stopped"
        << "PlayPause" << none << startOf(2) << "Playing" << 0LL;
    QTest::newRow("PlayPause, playing: pauses")
        << "playing"
        << "PlayPause" << none << QStringList{"pause"} << "Paused" << us(5000);
    // The device has one "pause" call that toggles, so resuming shows the same call as pausing and
    // only the status tells them apart. This is also why Play must make no call at all while
    // already playing: a "pause" there would halt the track.
    QTest::newRow("PlayPause, paused: resumes")
        << "paused"
        << "PlayPause" << none << QStringList{"pause"} << "Playing" << us(5000);
    QTest::newRow("Play, stopped") << "stopped"
                                   << "Play" << none << startOf(2) << "Playing" << 0LL;
    QTest::newRow("Play, playing: goes on") << "playing"
                                            << "Play" << none << nothing << "Playing" << us(5000);
    QTest::newRow("Play, paused: resumes")
        << "paused"
        << "Play" << none << QStringList{"pause"} << "Playing" << -1LL;
    QTest::newRow("Pause, playing") << "playing"
                                    << "Pause" << none << QStringList{"pause"} << "Paused" << -1LL;
    QTest::newRow("Pause, paused: stays paused") << "paused"
                                                 << "Pause" << none << nothing << "Paused" << -1LL;
    QTest::newRow("Pause, stopped: nothing") << "stopped"
                                             << "Pause" << none << nothing << "Stopped" << 0LL;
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
    // Seek is relative: 5 s plus 30 s is 35 s, given to the device as 35000 ms. The "play" after
    // it is part of each seek, and is why a seek from the paused state ends in Playing.
    QTest::newRow("Seek +30 s") << "playing"
                                << "Seek" << QVariantList{us(30000)} << seekTo35 << "Playing"
                                << us(35000);
    QTest::newRow("Seek -3 s") << "playing"
                               << "Seek" << QVariantList{us(-3000)}
                               << QStringList{"setPosition 2000", "play"} << "Playing" << us(2000);
    // 5 s minus 60 s would be negative, so the target is held at 0 and the same track goes on.
    QTest::newRow("Seek before the start: to 0")
        << "playing"
        << "Seek" << QVariantList{us(-60000)} << QStringList{"setPosition 0", "play"} << "Playing"
        << 0LL;
    QTest::newRow("Seek +0.5 s: explicit, however near")
        << "playing"
        << "Seek" << QVariantList{us(500)} << QStringList{"setPosition 5500", "play"} << "Playing"
        << us(5500);
    QTest::newRow("Seek -0.9 s at 1 s")
        << "at 1 s"
        << "Seek" << QVariantList{us(-900)} << QStringList{"setPosition 100", "play"} << "Playing"
        << us(100);
    QTest::newRow("Seek, paused: plays on from there")
        << "paused"
        << "Seek" << QVariantList{us(30000)} << seekTo35 << "Playing" << us(35000);
    QTest::newRow("Seek in the first 1.2 s: carried out")
        << "at 1 s"
        << "Seek" << QVariantList{us(30000)} << QStringList{"setPosition 31000", "play"}
        << "Playing" << us(31000);
    // 5 s plus 200 s lies beyond the 180 s of the track, so Seek acts like Next. SetPosition past
    // the length, further down, does nothing instead.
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
    // SetPosition names the track it is meant for. A request that arrives after the track has
    // changed carries an old id and must not move the new one.
    QTest::newRow("SetPosition, another track: nothing")
        << "playing"
        << "SetPosition"
        << QVariantList{QVariant::fromValue(QDBusObjectPath("/org/ostrel/player/track/99")),
                        us(60000)}
        << nothing << "Playing" << us(5000);
    // 180001 ms is a single millisecond beyond the 180 s length, so this row tests the very edge
    // of the allowed range.
    QTest::newRow("SetPosition past the length: nothing")
        << "playing"
        << "SetPosition" << QVariantList{current, us(180001)} << nothing << "Playing" << us(5000);
    QTest::newRow("SetPosition below 0: nothing")
        << "playing"
        << "SetPosition" << QVariantList{current, us(-1)} << nothing << "Playing" << us(5000);
    QTest::newRow("OpenUri: takes nothing")
        << "playing"
        << "OpenUri" << QVariantList{QStringLiteral("file:///music/9.mp3")} << nothing << "Playing"
        << us(5000);
}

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
    // Replaces the placeholder by the id the player publishes now. Its type is checked too,
    // because SetPosition takes an object path and a string would not match its signature.
    for (QVariant &arg : args) {
        if (arg == QVariant(QStringLiteral("current track"))) {
            const QVariant id = client.metadata().value(QStringLiteral("mpris:trackid"));
            QCOMPARE(id.metaType(), QMetaType::fromType<QDBusObjectPath>());
            arg = id;
        }
    }

    const QDBusMessage reply = client.call(method, args);
    QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
    // A method that sought at once leaves this timer idle, and then nothing is fired. If a method
    // relied on the deferred seek, firing it here makes the result show in the calls compared
    // below.
    if (window.Timer2->isActive())
        window.Timer2Timer(); // one second later, the deferred seek

    QCOMPARE(m_fixture->device->calls, calls);
    QCOMPARE(client.read("PlaybackStatus").toString(), status);
    if (position >= 0) {
        // The type is checked before the number, since toLongLong() would also convert an int or a
        // double and hide a wrong type on the wire.
        const QVariant read = client.read("Position");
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

    // The length is in milliseconds and is published in microseconds, so 83500 is expected as
    // 83,500,000.
    QTest::newRow("plain") << QByteArray("/music/1.mp3\n/music/2.mp3\n") << 83500 << "2.mp3"
                           << "file:///music/2.mp3";
    QTest::newRow("Cyrillic and a space")
        << QByteArray("/m/a.mp3\n/m/Моя пісня.mp3\n") << 1000 << QStringLiteral("Моя пісня.mp3")
        << "file:///m/%D0%9C%D0%BE%D1%8F%20%D0%BF%D1%96%D1%81%D0%BD%D1%8F.mp3";
    // A file name need not be valid UTF-8. The title shows a replacement character for the bad
    // byte, while the URL keeps the byte itself as %FF and so still points at the file. The length
    // of 0 also checks that an unknown length is published as a 64-bit value.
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
    // Before anything is started, the map holds just the track id, set to the "no track" path.
    // Title and URL must be absent, not empty.
    const QVariantMap before = client.metadata();
    QCOMPARE(before.keys(), QStringList{"mpris:trackid"});
    QCOMPARE(before.value("mpris:trackid").value<QDBusObjectPath>().path(), MprisService::noTrack);

    // The second line of the playlist is row 1, the one selected by startWindow(). Its length must
    // be set before Play, because the metadata is read directly afterwards.
    const QByteArray path = content.split('\n').at(1);
    m_fixture->device->lengths[path] = length;
    QVERIFY(client.call("Play").type() == QDBusMessage::ReplyMessage);
    const QVariantMap playing = client.metadata();
    const QVariant id = playing.value("mpris:trackid");
    QCOMPARE(id.metaType(), QMetaType::fromType<QDBusObjectPath>());
    QVERIFY(id.value<QDBusObjectPath>().path() != MprisService::noTrack);
    // MPRIS reserves paths under /org/mpris for its own use, so a real track needs an id outside
    // that prefix.
    QVERIFY(!id.value<QDBusObjectPath>().path().startsWith("/org/mpris/"));
    QCOMPARE(playing.value("mpris:length").metaType(), QMetaType::fromType<qlonglong>());
    QCOMPARE(playing.value("mpris:length").toLongLong(), qlonglong(length) * 1000);
    QCOMPARE(playing.value("xesam:title").toString(), title);
    QCOMPARE(playing.value("xesam:url").toString(), url);

    // Each start is a new track, the same entry again included.
    QVERIFY(client.call("Previous").type() == QDBusMessage::ReplyMessage);
    QVERIFY(client.call("Next").type() == QDBusMessage::ReplyMessage);
    const QVariantMap again = client.metadata();
    // The round trip from the second entry to the first and back ends on the same file, so an id
    // made from the path or the row alone would fail here.
    QVERIFY(again.value("mpris:trackid") != id);
    QCOMPARE(again.value("xesam:title").toString(), title);
}

// The stream's tags name the track, and its embedded picture becomes a file in
// the cache that the desktop can show.
void TestMpris::metadataFromTags()
{
    QTemporaryDir cache;
    const QByteArray oldCache = qgetenv("XDG_CACHE_HOME");
    // Set before playback starts, so that the cover is written into the temporary folder and not
    // into the user's own cache.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    // The guard also runs when a failed check returns early, so the changed variable does not leak
    // into later tests. Being declared after the folder, it runs before the folder is deleted.
    const auto restore = qScopeGuard([&] { qputenv("XDG_CACHE_HOME", oldCache); });
    startWindow("stopped");
    const QByteArray picture("\x89PNG\r\n\x1a\n not really a picture", 30);
    m_fixture->device->trackTags = {QStringLiteral("Пісня"), QStringLiteral("Гурт"),
                                    QStringLiteral("Платівка"), picture, "image/png"};
    MprisClient client;
    QVERIFY(client.call("Play").type() == QDBusMessage::ReplyMessage);
    const QVariantMap playing = client.metadata();
    QCOMPARE(playing.value("xesam:title").toString(), QStringLiteral("Пісня"));
    QCOMPARE(playing.value("xesam:artist").toStringList(), QStringList{QStringLiteral("Гурт")});
    QCOMPARE(playing.value("xesam:album").toString(), QStringLiteral("Платівка"));
    const QUrl art(playing.value("mpris:artUrl").toString());
    // Checks that the art is a local file inside the player's own subfolder of the cache, as other
    // programs have to open it by this URL.
    QVERIFY2(art.isLocalFile() &&
                 art.toLocalFile().startsWith(cache.path() + "/ostrel-player/art/"),
             qPrintable(art.toString()));
    QVERIFY(art.toLocalFile().endsWith(".png"));
    QFile stored(art.toLocalFile());
    QVERIFY(stored.open(QIODevice::ReadOnly));
    // The data only looks like an image at its start, so equality here shows that the bytes are
    // stored as they came, without decoding or converting them.
    QCOMPARE(stored.readAll(), picture);

    // A track whose stream says nothing falls back on its file name.
    m_fixture->device->trackTags = {};
    QVERIFY(client.call("Next").type() == QDBusMessage::ReplyMessage);
    const QVariantMap untagged = client.metadata();
    QCOMPARE(untagged.value("xesam:title").toString(), QStringLiteral("3.mp3"));
    // The keys must be missing altogether. Finding them here would mean that the artist or cover
    // of the previous track was carried over.
    QVERIFY(!untagged.contains("xesam:artist"));
    QVERIFY(!untagged.contains("mpris:artUrl"));
}

// What the window does by itself is announced too, once per change, with only
// the properties that changed.
void TestMpris::announcements_data()
{
    // Either one of the words handled by announcements(), or the object name of a button to click.
    QTest::addColumn<QString>("action");
    QTest::addColumn<QVariantMap>("changed"); // a null value: changed, value not checked

    QTest::newRow("pause button") << "pause"
                                  << QVariantMap{{"PlaybackStatus", QStringLiteral("Paused")}};
    // Metadata is not among the expected keys: stopping keeps the last track's description, and
    // only the status and what can be done with it change.
    QTest::newRow("stop button") << "stop"
                                 << QVariantMap{{"PlaybackStatus", QStringLiteral("Stopped")},
                                                {"CanPause", false},
                                                {"CanSeek", false}};
    QTest::newRow("next button") << "next" << QVariantMap{{"Metadata", QVariant()}};
    QTest::newRow("volume slider") << "volume" << QVariantMap{{"Volume", 0.25}};
    QTest::newRow("repeat button")
        << "BitBtn3" << QVariantMap{{"LoopStatus", QStringLiteral("None")}};
    QTest::newRow("shuffle button") << "BitBtn4" << QVariantMap{{"Shuffle", true}};
    // The track goes on playing after the list is cleared, so PlaybackStatus, CanPause and CanSeek
    // do not change and must not be announced.
    QTest::newRow("clear the playlist")
        << "BitBtn1"
        << QVariantMap{{"CanGoNext", false}, {"CanGoPrevious", false}, {"CanPlay", false}};
    // A changed position is reported by the Seeked signal, not as a property change, so the
    // expected map is empty and announcements() checks for silence.
    QTest::newRow("seek by the slider") << "seek" << QVariantMap{};
    QTest::newRow("new length learnt") << "length" << QVariantMap{{"Metadata", QVariant()}};
}

void TestMpris::announcements()
{
    QFETCH(QString, action);
    QFETCH(QVariantMap, changed);

    startWindow();
    TForm1 &window = *m_fixture->window;
    MprisClient client;
    settle();
    // Signals from the start of the window could still have reached the new client, and they would
    // spoil the count.
    client.changes.clear();

    if (action == "volume") {
        window.TrackBar1->setValue(250);
    } else if (action == "seek") {
        // Moving the slider only prepares a seek. The timer slot, called by hand, carries it out
        // without the one-second wait.
        window.TrackBar2->setValue(60000);
        window.Timer2Timer();
    } else if (action == "length") {
        // The length grows from 180 s to 200 s while the track plays, and the window finds out on
        // its next tick.
        m_fixture->device->lengths["/music/2.mp3"] = 200000;
        window.Timer1Timer();
    } else {
        window.findChild<QPushButton *>(action)->click();
    }

    // There is no signal to wait for in this case, so a quiet period is the only evidence that
    // none was sent.
    if (changed.isEmpty()) {
        settle();
        QCOMPARE(client.changes.size(), 0);
        return;
    }
    // Waits for the first signal, then a while longer, and counts again. The second count catches
    // a change announced twice or split over two signals.
    QTRY_COMPARE(client.changes.size(), 1);
    settle();
    QCOMPARE(client.changes.size(), 1);
    const QVariantMap got = client.changes.first();
    // QVariantMap keeps its keys sorted, so this compares the exact set of names: one property too
    // many fails as surely as one missing.
    QCOMPARE(got.keys(), changed.keys());
    for (auto it = changed.cbegin(); it != changed.cend(); ++it) {
        if (it.value().isValid())
            QCOMPARE(got.value(it.key()), it.value());
    }
    if (action == "length")
        QCOMPARE(got.value("Metadata").toMap().value("mpris:length").toLongLong(), 200000000LL);
}

void TestMpris::seekIsSignalled()
{
    startWindow();
    MprisClient client;
    QVERIFY(client.call("Seek", {qlonglong(30000000)}).type() == QDBusMessage::ReplyMessage);
    // 5 s plus 30 s in microseconds. The signal carries the new absolute position, not the offset
    // that was asked for.
    QTRY_COMPARE(client.seeks, QList<qlonglong>{35000000});
    QVERIFY(!m_fixture->window->Timer2->isActive()); // no drag's seek to follow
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
    // 300 ms into the new track, well within the 1.2 s.
    m_fixture->device->setReportedPosition(300);
    // Read again after Next, because the id of the previous track would be refused.
    const QVariant track = client.metadata().value(QStringLiteral("mpris:trackid"));
    // Removes the calls that started the new track, so only the seek remains to be compared.
    m_fixture->device->calls.clear();
    QCOMPARE(client.call("SetPosition", {track, qlonglong(8000000)}).type(),
             QDBusMessage::ReplyMessage);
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

    // 10,000 times 10 ms is 100 s, and with the 5 s at the start that makes 105 s. All three
    // totals stay below 180 s, since a seek past the end would go on to the next entry.
    QTest::newRow("Seeks of +10 ms add up") << "Seek +10 ms" << 105000000LL;
    // The last call asks for 10,000 times 10 ms, which is 100 s. The earlier targets may be
    // skipped, but this one may not.
    QTest::newRow("the latest SetPosition wins") << "SetPosition 10 ms each" << 100000000LL;
    // One SetPosition to 60 s and then 9,999 steps of -5 ms, together -49.995 s, lead to 10.005 s.
    // Losing a single step, or counting from the old position of 5 s, would give another number.
    QTest::newRow("Seeks add to the SetPosition before them")
        << "SetPosition 60 s, then Seek -5 ms" << 10005000LL;
}

void TestMpris::seekBurstIsCoalesced()
{
    QFETCH(QString, burst);
    QFETCH(qlonglong, position);

    startWindow();
    MprisClient client;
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
    // The wait runs the event loop that both the player and the client live on, so the calls are
    // handled and their replies come in here. Every call must be answered, including those whose
    // seek was merged with others.
    QVERIFY(QTest::qWaitFor(
        [&] {
            return std::all_of(calls.cbegin(), calls.cend(),
                               [](const QDBusPendingCall &call) { return call.isFinished(); });
        },
        120000));
    QVERIFY(std::none_of(calls.cbegin(), calls.cend(),
                         [](const QDBusPendingCall &call) { return call.isError(); }));
    // A reply can precede the seek it asked for, so the last merged seek gets time to run before
    // the device calls are counted.
    settle();

    const qsizetype seeks =
        std::count_if(device.calls.cbegin(), device.calls.cend(),
                      [](const QString &call) { return call.startsWith(u"setPosition "); });
    // At least one seek and fewer than one for every 20 calls, so at most 499 for the 10,000. The
    // exact number depends on timing, and therefore only this bound is checked.
    QVERIFY2(seeks >= 1 && seeks * 20 < kCalls, qPrintable(QString::number(seeks)));
    QCOMPARE(client.read("Position").toLongLong(), position);
    QCOMPARE(client.read("PlaybackStatus").toString(), QStringLiteral("Playing"));
    QVERIFY(m_fixture->dialogs.messages.isEmpty());
}

// Cleared while a track plays: at its end nothing follows, and the desktop is told
// that playback stopped.
void TestMpris::endAfterClearStops()
{
    startWindow();
    TForm1 &window = *m_fixture->window;
    MprisClient client;
    window.BitBtn1->click();
    // Clearing the list does not interrupt the track, so the status must not change yet.
    QCOMPARE(client.read("PlaybackStatus").toString(), QStringLiteral("Playing"));
    // Puts the track at its very end, and the tick that follows makes the window notice it.
    m_fixture->device->setReportedPosition(m_fixture->device->defaultLength);
    window.Timer1Timer();
    QCOMPARE(client.read("PlaybackStatus").toString(), QStringLiteral("Stopped"));
    QVERIFY(!window.Timer1->isActive());
    // Searches all changes instead of looking at the first, because clearing the list has already
    // announced that Next, Previous and Play are no longer possible.
    QTRY_VERIFY(
        std::any_of(client.changes.cbegin(), client.changes.cend(), [](const QVariantMap &changed) {
            return changed.value("PlaybackStatus").toString() == u"Stopped";
        }));
}

void TestMpris::writableProperties_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("value");
    // What a read returns afterwards, which differs from the written value where the player limits
    // it or does not take it.
    QTest::addColumn<QVariant>("readBack");
    QTest::addColumn<QStringList>("calls");

    QTest::newRow("Volume 0.25") << "Volume" << QVariant(0.25) << QVariant(0.25)
                                 << QStringList{"setVolume 250"};
    // Volumes outside 0 to 1 are held at the nearest end: 1.5 becomes 1.0, or 1000 for the device,
    // and -0.5 becomes 0.
    QTest::newRow("Volume above 1")
        << "Volume" << QVariant(1.5) << QVariant(1.0) << QStringList{"setVolume 1000"};
    QTest::newRow("Volume below 0")
        << "Volume" << QVariant(-0.5) << QVariant(0.0) << QStringList{"setVolume 0"};
    QTest::newRow("LoopStatus None")
        << "LoopStatus" << QVariant("None") << QVariant("None") << QStringList{};
    // The player repeats the whole list or nothing. Writing Track gets a normal reply, not an
    // error, and the earlier Playlist stays.
    QTest::newRow("LoopStatus Track: not taken")
        << "LoopStatus" << QVariant("Track") << QVariant("Playlist") << QStringList{};
    QTest::newRow("Shuffle on") << "Shuffle" << QVariant(true) << QVariant(true) << QStringList{};
    QTest::newRow("Rate 2: stays 1") << "Rate" << QVariant(2.0) << QVariant(1.0) << QStringList{};
}

void TestMpris::writableProperties()
{
    QFETCH(QString, name);
    QFETCH(QVariant, value);
    QFETCH(QVariant, readBack);
    QFETCH(QStringList, calls);

    startWindow();
    TForm1 &window = *m_fixture->window;
    MprisClient client;
    const QDBusMessage reply = client.write(name, value);
    QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
    QCOMPARE(client.read(name), readBack);
    QCOMPARE(m_fixture->device->calls, calls);
    // Looks at the window's controls as well, so a service that merely remembered the written
    // value would not pass. The slider runs from 0 to 1000, so 0.25 must stand at 250.
    if (name == "Volume")
        QCOMPARE(window.TrackBar1->value(), qRound(readBack.toDouble() * 1000));
    QCOMPARE(window.povt->isChecked(), client.read("LoopStatus") == QVariant("Playlist"));
    QCOMPARE(window.rand->isChecked(), client.read("Shuffle").toBool());
}

// A value of another type than the property's, or a write to a property that
// cannot be written, is refused with the bus's error, and nothing changes.
void TestMpris::wrongWritesAreRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("error");

    const QString invalidArgs = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");
    QTest::newRow("Shuffle \"yes\"") << "Shuffle" << QVariant("yes") << invalidArgs;
    // QVariant would gladly turn 1 or "yes" into true and "0.5" into a number. These rows make
    // sure that the type is checked before any such conversion.
    QTest::newRow("Shuffle 1") << "Shuffle" << QVariant(1) << invalidArgs;
    QTest::newRow("Volume \"0.5\"") << "Volume" << QVariant("0.5") << invalidArgs;
    // The integer 0 would convert to a volume of 0.0 and silence the player, so it has to be
    // refused for its type although its value is in range.
    QTest::newRow("Volume as an integer") << "Volume" << QVariant(0) << invalidArgs;
    QTest::newRow("LoopStatus true") << "LoopStatus" << QVariant(true) << invalidArgs;
    QTest::newRow("Rate as a string") << "Rate" << QVariant("2") << invalidArgs;
    QTest::newRow("PlaybackStatus, read-only")
        << "PlaybackStatus" << QVariant("Paused")
        << QStringLiteral("org.freedesktop.DBus.Error.PropertyReadOnly");
    QTest::newRow("no such property")
        << "Loudness" << QVariant(1.0)
        << QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty");
}

void TestMpris::wrongWritesAreRefused()
{
    QFETCH(QString, name);
    QFETCH(QVariant, value);
    QFETCH(QString, error);

    startWindow();
    TForm1 &window = *m_fixture->window;
    MprisClient client;
    const int sliderBefore = window.TrackBar1->value();
    const bool shuffleBefore = window.rand->isChecked();
    const bool repeatBefore = window.povt->isChecked();
    // For the property that does not exist this is an invalid QVariant, and so is the read after
    // the write, so the comparison below works for that row too.
    const QVariant before = client.read(name);
    m_fixture->device->calls.clear();

    const QDBusMessage reply = client.write(name, value);
    QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
    QCOMPARE(reply.errorName(), error);
    // Gives a change that was wrongly queued the time to take effect before the state is compared.
    settle();
    QCOMPARE(client.read(name), before);
    QCOMPARE(m_fixture->device->calls, QStringList());
    QCOMPARE(window.TrackBar1->value(), sliderBefore);
    QCOMPARE(window.rand->isChecked(), shuffleBefore);
    QCOMPARE(window.povt->isChecked(), repeatBefore);
}

// The service answers the properties interface itself: the object still
// describes it once, and GetAll gives every property of an interface.
void TestMpris::propertiesInterfaceIsDescribedOnceAndReadsAll()
{
    startWindow();
    MprisClient client;
    const QDBusMessage introspection =
        client.call("Introspect", {}, QStringLiteral("org.freedesktop.DBus.Introspectable"));
    QCOMPARE(introspection.type(), QDBusMessage::ReplyMessage);
    const QString xml = introspection.arguments().value(0).toString();
    // The description must hold this interface exactly once, as a second entry would describe the
    // same methods twice to clients that read it.
    QCOMPARE(xml.count(QStringLiteral("<interface name=\"org.freedesktop.DBus.Properties\"")), 1);
    QVERIFY(xml.contains(QStringLiteral("<interface name=\"org.mpris.MediaPlayer2.Player\"")));

    const QDBusMessage all =
        client.call("GetAll", {MprisNames::playerInterface}, propertiesInterface);
    QCOMPARE(all.type(), QDBusMessage::ReplyMessage);
    // GetAll returns the map directly and not inside a variant, so it is decoded here without the
    // step that read() uses for Get.
    const QVariantMap properties = qdbus_cast<QVariantMap>(all.arguments().value(0));
    QCOMPARE(properties.value("PlaybackStatus").toString(), QStringLiteral("Playing"));
    QCOMPARE(properties.value("Volume").toDouble(), 0.5);
    QCOMPARE(properties.value("Shuffle").toBool(), false);
    QCOMPARE(properties.value("CanControl").toBool(), true);
    // The number of properties of the player interface. It has to be raised along with any
    // property added there, and it catches one that Get knows but GetAll leaves out.
    QCOMPARE(properties.size(), 15);
    const QDBusMessage root =
        client.call("Get", {MprisNames::rootInterface, "Identity"}, propertiesInterface);
    QCOMPARE(root.type(), QDBusMessage::ReplyMessage);
    const QDBusMessage unknown =
        client.call("Get", {QStringLiteral("org.example.None"), "Identity"}, propertiesInterface);
    // An interface the object does not have gets an error of its own, distinct from the one for an
    // unknown property.
    QCOMPARE(unknown.errorName(), QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface"));
}

// Tags go to the desktop without control characters (each one a space) and at
// most 1,024 characters long.
void TestMpris::metadataTextsAreCleaned_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("artist");
    QTest::addColumn<QString>("album");
    QTest::addColumn<QString>("expectedTitle");
    QTest::addColumn<QString>("expectedArtist");
    QTest::addColumn<QString>("expectedAlbum");

    // Only the control character itself is replaced, so the rest of the escape sequence, "[31m",
    // stays as ordinary text. CR and LF become a space each, and so do the C1 characters U+0085
    // and U+009B.
    QTest::newRow("ESC, BEL, CR, LF, DEL and C1")
        << QStringLiteral("a\x1b[31mb\ac\rd\ne") << QStringLiteral("x\ty\x7fz")
        << QStringLiteral("p\u0085q\u009br") << QStringLiteral("a [31mb c d e")
        << QStringLiteral("x y z") << QStringLiteral("p q r");
    // The title has 1,048,576 characters and the album 1,025, one more than the limit, so both a
    // huge text and the very edge are covered.
    QTest::newRow("1 MB title, long artist and album")
        << QString(1 << 20, u't') << QString(2000, u'a') << QString(1025, u'b')
        << QString(1024, u't') << QString(1024, u'a') << QString(1024, u'b');
    // The note sign takes two UTF-16 units, which makes 1,025 in all. A cut at 1,024 would keep
    // half of the pair, an invalid character, so the text ends at 1,023.
    QTest::newRow("cut before a surrogate pair")
        << QString(1023, u'x') + QStringLiteral("\U0001F3B5") << QStringLiteral("Гурт")
        << QStringLiteral("Платівка") << QString(1023, u'x') << QStringLiteral("Гурт")
        << QStringLiteral("Платівка");
}

void TestMpris::metadataTextsAreCleaned()
{
    QFETCH(QString, title);
    QFETCH(QString, artist);
    QFETCH(QString, album);
    QFETCH(QString, expectedTitle);
    QFETCH(QString, expectedArtist);
    QFETCH(QString, expectedAlbum);

    startWindow("stopped");
    // Set before Play, so that the start picks them up. The last two fields, picture and image
    // type, stay empty, and no cover is involved.
    m_fixture->device->trackTags = {title, artist, album, {}, {}};
    MprisClient client;
    QVERIFY(client.call("Play").type() == QDBusMessage::ReplyMessage);
    const QVariantMap playing = client.metadata();
    QCOMPARE(playing.value("xesam:title").toString(), expectedTitle);
    QCOMPARE(playing.value("xesam:artist").toStringList(), QStringList{expectedArtist});
    QCOMPARE(playing.value("xesam:album").toString(), expectedAlbum);
}

void TestMpris::failureGoesToTheErrorReport()
{
    startWindow();
    MprisClient client;
    // The playlist file turns into a folder: reading the next entry fails.
    QVERIFY(QFile::remove(QFile::decodeName(m_fixture->playlistPath())));
    // The old file has to be removed first, since mkdir() fails on a path that exists.
    QVERIFY(::mkdir(m_fixture->playlistPath().constData(), 0755) == 0);
    const QDBusMessage reply = client.call("Next");
    // The caller still gets a normal reply: the trouble is reported to the user in the window, not
    // returned over the bus.
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    QCOMPARE(m_fixture->dialogs.messages.size(), 1);
    // The caption names the track that was playing when Next was called, and the status checked at
    // the end shows that it plays on.
    QCOMPARE(m_fixture->dialogs.messages[0].caption, QStringLiteral("2. 2.mp3"));
    QVERIFY2(m_fixture->dialogs.messages[0].text.contains("o_playlist.ini"),
             qPrintable(m_fixture->dialogs.messages[0].text));
    QCOMPARE(client.read("PlaybackStatus").toString(), QStringLiteral("Playing"));
}

// Media keys held down, or a script, while the list holds files that cannot be
// opened: the calls wait for the open box instead of opening boxes inside it.
void TestMpris::floodDuringBoxLeavesOneBox()
{
    startWindow("stopped");
    for (int entry = 1; entry <= 3; ++entry)
        m_fixture->device->unopenable.insert("/music/" + QByteArray::number(entry) + ".mp3");
    RecordingDialogs &dialogs = m_fixture->dialogs;
    MprisClient client;
    int answered = 0;
    int failedCalls = 0;
    // Both the result and a marker: as long as it is -1 the flood has not finished. The second
    // box, opened by the merged calls, finds it set and so does not start a flood of its own.
    qsizetype boxesDuringFlood = -1;
    // Runs while the box counts as open, which is the moment when calls from the bus could open
    // another box inside it.
    dialogs.whileShown = [&](const RecordingDialogs::Message &) {
        if (boxesDuringFlood >= 0)
            return;
        QList<QDBusPendingCall> calls;
        for (int i = 0; i < 3600; ++i)
            calls << client.callAsync("Play");
        // If this fails, it leaves only the callback. The count of 3,600 answers compared after
        // the click then fails and ends the test.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return std::all_of(calls.cbegin(), calls.cend(),
                                   [](const QDBusPendingCall &call) { return call.isFinished(); });
            },
            60000));
        for (const QDBusPendingCall &call : calls) {
            ++answered;
            failedCalls += call.isError() ? 1 : 0;
        }
        boxesDuringFlood = dialogs.messages.size();
    };
    // Opens the first box from the window itself. The click returns only after the callback, and
    // with it the whole flood, is over.
    m_fixture->window->play->click();
    QCOMPARE(answered, 3600);
    QCOMPARE(failedCalls, 0);
    QCOMPARE(boxesDuringFlood, 1);
    settle();
    // The calls, coalesced, ran once after the box: one more failure, one more box.
    QCOMPARE(dialogs.messages.size(), 2);
    // Two boxes in total, but one after the other: the second was not opened while the first was
    // still up.
    QCOMPARE(dialogs.deepestNesting, 1);
    QCOMPARE(client.read("PlaybackStatus").toString(), QStringLiteral("Stopped"));
}

// A double-click plays the clicked row with shuffle suspended and then puts it
// back; a Shuffle set from the desktop meanwhile is the user's later word.
void TestMpris::shuffleSetDuringBoxKeepsLastWord()
{
    startWindow("stopped");
    // Row 1, the selected one, cannot be opened, so the box appears in the middle of the
    // double-click, while shuffle is suspended.
    m_fixture->device->unopenable.insert("/music/2.mp3");
    TForm1 &window = *m_fixture->window;
    MprisClient client;
    m_fixture->dialogs.whileShown = [&](const RecordingDialogs::Message &) {
        QCOMPARE(client.write("Shuffle", true).type(), QDBusMessage::ReplyMessage);
    };
    QVERIFY(!window.rand->isChecked());
    window.ListBox1DblClick();
    settle();
    QCOMPARE(m_fixture->dialogs.messages.size(), 1);
    // Shuffle was off before, so simply restoring the old state would switch it off again and lose
    // what was set over the bus.
    QVERIFY(window.rand->isChecked());
    QCOMPARE(client.read("Shuffle").toBool(), true);
}

void TestMpris::raiseAndQuit()
{
    startWindow();
    TForm1 &window = *m_fixture->window;
    MprisClient client;
    // The fixture creates the window without showing it, so its being visible later must come from
    // Raise.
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
    window.show();
    QVERIFY(window.isVisible());
    MprisClient client;
    int boxes = 0;
    // Starts as true so that the test fails if the callback never runs or Quit leaves the window
    // open.
    bool visibleAfterQuit = true;
    m_fixture->dialogs.whileShown = [&](const RecordingDialogs::Message &) {
        ++boxes;
        QVERIFY(client.call("Quit", {}, MprisNames::rootInterface).type() ==
                QDBusMessage::ReplyMessage);
        // Read inside the callback, since the state after the click would not show whether the
        // window had closed while the box was still open.
        visibleAfterQuit = window.isVisible();
    };
    window.play->click();
    settle();
    // The click caused one failure, and Quit must not lead to another attempt or another box.
    QCOMPARE(boxes, 1);
    QCOMPARE(visibleAfterQuit, false);
}

void TestMpris::takenNameGetsAnInstanceName()
{
    startWindow();
    const QString second = QStringLiteral("mpris test second");
    {
        WindowFixture other(WindowFixture::numberedPlaylist(1));
        // The second service needs a connection of its own, because the bus gives a name to a
        // connection and one on the shared connection would not find it taken.
        const QDBusConnection bus =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, second);
        WindowBusPlayer player(*other.window);
        MprisService service(player, bus);
        // The instance name ends in the process id, which sets apart several players running in
        // one session.
        const QString instance =
            MprisNames::serviceName + MprisNames::instanceSuffix + QString::number(::getpid());
        QCOMPARE(service.busName(), instance);
        MprisClient client(instance);
        QCOMPARE(client.read("PlaybackStatus").toString(), QStringLiteral("Stopped"));
        // The first player still answers under the plain name: it is playing while the second,
        // with nothing started, is stopped.
        QCOMPARE(MprisClient().read("PlaybackStatus").toString(), QStringLiteral("Playing"));
    }
    // The inner block ends first, so the service and the client are destroyed before the name of
    // their connection is given up.
    QDBusConnection::disconnectFromBus(second);
}

void TestMpris::withoutBusNothingIsSaid()
{
    // Turns any warning printed during this test into a failure. It comes first so that the failed
    // connection attempt itself is covered as well.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    WindowFixture fixture(WindowFixture::numberedPlaylist(2));
    const QString name = QStringLiteral("mpris test nowhere");
    {
        const QDBusConnection nowhere =
            QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), name);
        QVERIFY(!nowhere.isConnected());
        WindowBusPlayer player(*fixture.window);
        MprisService service(player, nowhere);
        QVERIFY(!service.isRegistered());
        QVERIFY(service.busName().isEmpty());
        // The window and its player must work as usual with a service that could not register, so
        // playing and pausing are tried while that service is alive.
        fixture.window->play->click();
        fixture.window->pause->click();
        QCOMPARE(fixture.window->playbackStatus(), TForm1::PlaybackStatus::Paused);
        settle();
    }
    QDBusConnection::disconnectFromBus(name);
    QVERIFY(fixture.dialogs.messages.isEmpty());
}

// The generated main() creates the application object, which the widgets and the QtDBus event
// handling both need before any test runs.
QTEST_MAIN(TestMpris)
#include "tst_mpris.moc"
