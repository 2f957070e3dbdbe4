// Each of the newer formats played by the window on the real GStreamer
// device, into a fakesink that keeps real time: its length and its tags
// (title, artist, album, cover) reach the window and the MPRIS metadata,
// read by a client on a private session bus (the test runs under
// dbus-run-session).
#include "app/tform1.h"
#include "app/windowbusplayer.h"
#include "mediafixtures.h"
#include "mpris/mprisnames.h"
#include "mpris/mprisservice.h"
#include "playback/gstmediadevice.h"
#include "recordingdialogs.h"

#include <QCheckBox>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QLabel>
#include <QScopeGuard>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

Q_DECLARE_METATYPE(MediaKind)

namespace {

constexpr int kToneMs = 1300;

// The player's Metadata, read on a bus connection of its own.
QVariantMap metadataOnTheBus()
{
    const QString name = QStringLiteral("formats test client");
    QVariantMap metadata;
    {
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
        QDBusMessage get = QDBusMessage::createMethodCall(
            MprisNames::serviceName, MprisNames::objectPath,
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get.setArguments({MprisNames::playerInterface, QStringLiteral("Metadata")});
        const QDBusMessage reply = bus.call(get, QDBus::BlockWithGui, 5000);
        if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1) {
            const QVariant value = reply.arguments().first().value<QDBusVariant>().variant();
            metadata = qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
        }
    }
    QDBusConnection::disconnectFromBus(name);
    return metadata;
}

} // namespace

class TestFormatsOnTheBus : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void lengthAndTagsReachTheBus_data();
    void lengthAndTagsReachTheBus();

private:
    QTemporaryDir m_dir;
};

void TestFormatsOnTheBus::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(QDBusConnection::sessionBus().isConnected(),
             "no session bus: run this test under dbus-run-session");
}

void TestFormatsOnTheBus::lengthAndTagsReachTheBus_data()
{
    QTest::addColumn<MediaKind>("kind");
    QTest::addColumn<qlonglong>("shortestUs");
    QTest::addColumn<qlonglong>("longestUs");
    // FLAC, Vorbis, Opus and ffmpeg's mp3 state their length to the sample;
    // AAC's in MP4 comes within a frame.
    QTest::newRow("flac") << MediaKind::Flac << 1300000LL << 1300000LL;
    QTest::newRow("vorbis") << MediaKind::Vorbis << 1300000LL << 1300000LL;
    QTest::newRow("opus") << MediaKind::Opus << 1300000LL << 1300000LL;
    QTest::newRow("m4a") << MediaKind::M4a << 1290000LL << 1330000LL;
    QTest::newRow("mp3 by ffmpeg") << MediaKind::Mp3Lame << 1300000LL << 1300000LL;
}

void TestFormatsOnTheBus::lengthAndTagsReachTheBus()
{
    QFETCH(MediaKind, kind);
    QFETCH(qlonglong, shortestUs);
    QFETCH(qlonglong, longestUs);
    QTemporaryDir cache;
    const QByteArray oldCache = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    const auto restore = qScopeGuard([&] { qputenv("XDG_CACHE_HOME", oldCache); });

    const QByteArray png = makeCoverPng(Qt::blue);
    QVERIFY(!png.isEmpty());
    const FixtureTags tags{"Пісня", "Гурт", "Платівка", png};
    const QByteArray name = QByteArray("tagged-") + mediaKindName(kind) + "." + mediaSuffix(kind);
    MAKE_FIXTURE(path, makeFfmpegTone(m_dir.path(), name, kind, kToneMs, 440, &tags));
    QTemporaryDir home;
    QFile playlist(home.filePath(QStringLiteral("o_playlist.ini")));
    QVERIFY(playlist.open(QIODevice::WriteOnly) && playlist.write(path + '\n') > 0);
    playlist.close();

    RecordingDialogs dialogs;
    auto device = std::make_unique<GstMediaDevice>("fakesink sync=true");
    GstMediaDevice &gst = *device;
    TForm1 window(std::move(device), dialogs, QFile::encodeName(home.path()));
    WindowBusPlayer player(window);
    MprisService service(player, QDBusConnection::sessionBus());
    QVERIFY(service.isRegistered());
    window.povt->setChecked(false);
    window.selectRow(0);
    window.ListBox1DblClick();
    QVERIFY(dialogs.messages.isEmpty());
    QVERIFY(gst.waitUntilPlaying(3000));
    QCOMPARE(window.Label1->text(), QStringLiteral("00:01"));

    QTest::qWait(100);
    // The cover is written on a worker and follows once it is there.
    QTRY_VERIFY(metadataOnTheBus().contains("mpris:artUrl"));
    const QVariantMap metadata = metadataOnTheBus();
    QCOMPARE(metadata.value("xesam:title").toString(), QStringLiteral("Пісня"));
    QCOMPARE(metadata.value("xesam:artist").toStringList(), QStringList{QStringLiteral("Гурт")});
    QCOMPARE(metadata.value("xesam:album").toString(), QStringLiteral("Платівка"));
    const qlonglong length = metadata.value("mpris:length").toLongLong();
    QVERIFY2(length >= shortestUs && length <= longestUs, qPrintable(QString::number(length)));
    const QUrl art(metadata.value("mpris:artUrl").toString());
    QVERIFY2(art.isLocalFile(), qPrintable(art.toString()));
    QFile stored(art.toLocalFile());
    QVERIFY(stored.open(QIODevice::ReadOnly));
    QCOMPARE(stored.readAll(), png);

    // It plays on to its end on the sink, where the list stops.
    QTRY_VERIFY_WITH_TIMEOUT(!window.TrackBar2->isEnabled(), kToneMs + 3000);
    QVERIFY(dialogs.messages.isEmpty());
}

QTEST_MAIN(TestFormatsOnTheBus)
#include "tst_formatsonthebus.moc"
