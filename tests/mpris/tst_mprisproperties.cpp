// The MPRIS2 properties interface on a private session bus (the test runs under
// dbus-run-session), read and written by a QtDBus client on a connection of its
// own: writes that are taken, writes that are refused, the interface's own
// description, and the metadata that the stream's tags give.
#include "mprisclient.h"
#include "mpristestcase.h"

#include <QCheckBox>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QFile>
#include <QScopeGuard>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

// Drives the player's window over the bus and compares what the client reads back, what the
// playback device recorded in its calls list and what the window's own controls show. The slots
// ending in _data fill a table, and QtTest runs the slot of the same name once for every row,
// fetching the columns by name. The window, the device and m_fixture are used only after
// startWindow. Tags have to be set on the device before Play or Next is sent, because the metadata
// read afterwards is expected to reflect them.
class TestMprisProperties : public MprisTestCase {
    Q_OBJECT

private Q_SLOTS:
    void writableProperties_data();
    void writableProperties();
    void wrongWritesAreRefused_data();
    void wrongWritesAreRefused();
    void propertiesInterfaceIsDescribedOnceAndReadsAll();
    void metadataFromTags();
    void metadataTextsAreCleaned_data();
    void metadataTextsAreCleaned();
};

// A row's readBack differs from its value where the write is clamped or not taken. The calls
// column is the exact list the device must have recorded, so an empty list means the write must
// not reach the device.
void TestMprisProperties::writableProperties_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("readBack");
    QTest::addColumn<QStringList>("calls");

    // The bus uses 0.0 to 1.0 and the device 0 to 1000, so 0.25 arrives as 250.
    QTest::newRow("Volume 0.25") << "Volume" << QVariant(0.25) << QVariant(0.25)
                                 << QStringList{"setVolume 250"};
    // A volume out of range is clamped and still answered as a success: 1.5 reads back as 1.0 and
    // the device gets 1000.
    QTest::newRow("Volume above 1")
        << "Volume" << QVariant(1.5) << QVariant(1.0) << QStringList{"setVolume 1000"};
    QTest::newRow("Volume below 0")
        << "Volume" << QVariant(-0.5) << QVariant(0.0) << QStringList{"setVolume 0"};
    QTest::newRow("LoopStatus None")
        << "LoopStatus" << QVariant("None") << QVariant("None") << QStringList{};
    // The write gets a normal reply although the value is not taken; the row counts on repeat
    // being on beforehand, since Playlist is read back.
    QTest::newRow("LoopStatus Track: not taken")
        << "LoopStatus" << QVariant("Track") << QVariant("Playlist") << QStringList{};
    QTest::newRow("Shuffle on") << "Shuffle" << QVariant(true) << QVariant(true) << QStringList{};
    QTest::newRow("Rate 2: stays 1") << "Rate" << QVariant(2.0) << QVariant(1.0) << QStringList{};
}

void TestMprisProperties::writableProperties()
{
    QFETCH(QString, name);
    QFETCH(QVariant, value);
    QFETCH(QVariant, readBack);
    QFETCH(QStringList, calls);

    startWindow();
    TForm1 &window = *m_fixture->window;
    MprisClient client;
    const QDBusMessage reply = client.write(name, value);
    // Success is required even in the rows whose value is not taken; errors belong to
    // wrongWritesAreRefused.
    QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
    QCOMPARE(client.read(name), readBack);
    // The list is not cleared after startWindow here, so this also requires that starting left no
    // calls in it.
    QCOMPARE(m_fixture->device->calls, calls);
    // The slider is checked against readBack rather than value, so a written 1.5 must leave it at
    // 1000, not 1500.
    if (name == "Volume")
        QCOMPARE(window.TrackBar1->value(), qRound(readBack.toDouble() * 1000));
    // Both boxes are compared in every row, so a Volume or Rate write must also leave them in
    // agreement with the bus.
    QCOMPARE(window.povt->isChecked(), client.read("LoopStatus") == QVariant("Playlist"));
    QCOMPARE(window.rand->isChecked(), client.read("Shuffle").toBool());
}

// A value of another type than the property's, or a write to a property that
// cannot be written, is refused with the bus's error, and nothing changes.
void TestMprisProperties::wrongWritesAreRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("error");

    const QString invalidArgs = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");
    QTest::newRow("Shuffle \"yes\"") << "Shuffle" << QVariant("yes") << invalidArgs;
    // The integer 1 travels as a D-Bus integer and must not be converted to a boolean.
    QTest::newRow("Shuffle 1") << "Shuffle" << QVariant(1) << invalidArgs;
    QTest::newRow("Volume \"0.5\"") << "Volume" << QVariant("0.5") << invalidArgs;
    // Zero would be a volume in range, so only its integer type can be the reason for the refusal.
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

void TestMprisProperties::wrongWritesAreRefused()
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
    const QVariant before = client.read(name);
    // Emptied after the state is recorded, so that anything found later was caused by the refused
    // write.
    m_fixture->device->calls.clear();

    const QDBusMessage reply = client.write(name, value);
    QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
    QCOMPARE(reply.errorName(), error);
    // A check that nothing changed could pass too early if it ran straight after the reply.
    settle();
    QCOMPARE(client.read(name), before);
    QCOMPARE(m_fixture->device->calls, QStringList());
    QCOMPARE(window.TrackBar1->value(), sliderBefore);
    QCOMPARE(window.rand->isChecked(), shuffleBefore);
    QCOMPARE(window.povt->isChecked(), repeatBefore);
}

// The service answers the properties interface itself: the object still
// describes it once, and GetAll gives every property of an interface.
void TestMprisProperties::propertiesInterfaceIsDescribedOnceAndReadsAll()
{
    startWindow();
    MprisClient client;
    const QDBusMessage introspection =
        client.call("Introspect", {}, QStringLiteral("org.freedesktop.DBus.Introspectable"));
    QCOMPARE(introspection.type(), QDBusMessage::ReplyMessage);
    const QString xml = introspection.arguments().value(0).toString();
    // Counting, unlike a plain contains, also fails when the interface is described twice.
    QCOMPARE(xml.count(QStringLiteral("<interface name=\"org.freedesktop.DBus.Properties\"")), 1);
    QVERIFY(xml.contains(QStringLiteral("<interface name=\"org.mpris.MediaPlayer2.Player\"")));

    const QDBusMessage all =
        client.call("GetAll", {MprisNames::playerInterface}, propertiesInterface);
    QCOMPARE(all.type(), QDBusMessage::ReplyMessage);
    // QtDBus delivers a map inside a message as a QDBusArgument, which qdbus_cast unpacks.
    const QVariantMap properties = qdbus_cast<QVariantMap>(all.arguments().value(0));
    QCOMPARE(properties.value("PlaybackStatus").toString(), QStringLiteral("Playing"));
    QCOMPARE(properties.value("Volume").toDouble(), 0.5);
    QCOMPARE(properties.value("Shuffle").toBool(), false);
    QCOMPARE(properties.value("CanControl").toBool(), true);
    // The exact size catches a property missing from the reply or added to it; change it along
    // with the interface.
    QCOMPARE(properties.size(), 15);
    const QDBusMessage root =
        client.call("Get", {MprisNames::rootInterface, "Identity"}, propertiesInterface);
    QCOMPARE(root.type(), QDBusMessage::ReplyMessage);
    // The property name exists on the root interface, so the error must come from the interface
    // name.
    const QDBusMessage unknown =
        client.call("Get", {QStringLiteral("org.example.None"), "Identity"}, propertiesInterface);
    QCOMPARE(unknown.errorName(), QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface"));
}

// The stream's tags name the track, and its embedded picture becomes a file in
// the cache that the desktop can show.
void TestMprisProperties::metadataFromTags()
{
    QTemporaryDir cache;
    const QByteArray oldCache = qgetenv("XDG_CACHE_HOME");
    // Set before startWindow, so that the window already starts with the temporary cache folder.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    // QVERIFY and QCOMPARE return from the function on failure; the guard restores the variable on
    // those paths too.
    const auto restore = qScopeGuard([&] { qputenv("XDG_CACHE_HOME", oldCache); });
    startWindow("stopped");
    // The length of 30 takes in the literal's 29 characters and its closing zero byte, so the
    // stored file must keep that byte as well.
    const QByteArray picture("\x89PNG\r\n\x1a\n not really a picture", 30);
    m_fixture->device->trackTags = {QStringLiteral("Пісня"), QStringLiteral("Гурт"),
                                    QStringLiteral("Платівка"), picture, "image/png"};
    MprisClient client;
    QVERIFY(client.call("Play").type() == QDBusMessage::ReplyMessage);
    // The picture is written on a worker; the cover follows once it is there.
    QTRY_VERIFY(client.metadata().contains("mpris:artUrl"));
    const QVariantMap playing = client.metadata();
    QCOMPARE(playing.value("xesam:title").toString(), QStringLiteral("Пісня"));
    QCOMPARE(playing.value("xesam:artist").toStringList(), QStringList{QStringLiteral("Гурт")});
    QCOMPARE(playing.value("xesam:album").toString(), QStringLiteral("Платівка"));
    const QUrl art(playing.value("mpris:artUrl").toString());
    QVERIFY2(art.isLocalFile() &&
                 art.toLocalFile().startsWith(cache.path() + "/ostrel-player/art/"),
             qPrintable(art.toString()));
    // The extension has to match the image/png type given with the tags.
    QVERIFY(art.toLocalFile().endsWith(".png"));
    QFile stored(art.toLocalFile());
    QVERIFY(stored.open(QIODevice::ReadOnly));
    QCOMPARE(stored.readAll(), picture);

    // A track whose stream says nothing falls back on its file name.
    m_fixture->device->trackTags = {};
    // The tags are emptied before Next, so neither the artist nor the cover of the previous track
    // may linger in the new metadata.
    QVERIFY(client.call("Next").type() == QDBusMessage::ReplyMessage);
    const QVariantMap untagged = client.metadata();
    QCOMPARE(untagged.value("xesam:title").toString(), QStringLiteral("3.mp3"));
    QVERIFY(!untagged.contains("xesam:artist"));
    QVERIFY(!untagged.contains("mpris:artUrl"));
}

// Tags go to the desktop without control characters (each one a space) and at
// most 1,024 characters long.
void TestMprisProperties::metadataTextsAreCleaned_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("artist");
    QTest::addColumn<QString>("album");
    QTest::addColumn<QString>("expectedTitle");
    QTest::addColumn<QString>("expectedArtist");
    QTest::addColumn<QString>("expectedAlbum");

    // Only the control character itself becomes a space: after ESC the printable [31m stays in the
    // title.
    QTest::newRow("ESC, BEL, CR, LF, DEL and C1")
        << QStringLiteral("a\x1b[31mb\ac\rd\ne") << QStringLiteral("x\ty\x7fz")
        << QStringLiteral("p\u0085q\u009br") << QStringLiteral("a [31mb c d e")
        << QStringLiteral("x y z") << QStringLiteral("p q r");
    // 1 << 20 is 1,048,576 characters; the album, at 1,025, is one over the limit and loses just
    // its last character.
    QTest::newRow("1 MB title, long artist and album")
        << QString(1 << 20, u't') << QString(2000, u'a') << QString(1025, u'b')
        << QString(1024, u't') << QString(1024, u'a') << QString(1024, u'b');
    // The symbol takes two UTF-16 units, making the title 1,025 long. Cutting at 1,024 would leave
    // half a pair, so the expected title stops at 1,023.
    QTest::newRow("cut before a surrogate pair")
        << QString(1023, u'x') + QStringLiteral("\U0001F3B5") << QStringLiteral("Гурт")
        << QStringLiteral("Платівка") << QString(1023, u'x') << QStringLiteral("Гурт")
        << QStringLiteral("Платівка");
}

void TestMprisProperties::metadataTextsAreCleaned()
{
    QFETCH(QString, title);
    QFETCH(QString, artist);
    QFETCH(QString, album);
    QFETCH(QString, expectedTitle);
    QFETCH(QString, expectedArtist);
    QFETCH(QString, expectedAlbum);

    startWindow("stopped");
    // With no picture there is no cover to wait for, and the texts are expected as soon as Play
    // has replied.
    m_fixture->device->trackTags = {title, artist, album, {}, {}};
    MprisClient client;
    QVERIFY(client.call("Play").type() == QDBusMessage::ReplyMessage);
    const QVariantMap playing = client.metadata();
    QCOMPARE(playing.value("xesam:title").toString(), expectedTitle);
    QCOMPARE(playing.value("xesam:artist").toStringList(), QStringList{expectedArtist});
    QCOMPARE(playing.value("xesam:album").toString(), expectedAlbum);
}

// The class is defined in a source file and has Q_OBJECT, so moc's output must be included after
// it or the test does not link.
QTEST_MAIN(TestMprisProperties)
#include "tst_mprisproperties.moc"
