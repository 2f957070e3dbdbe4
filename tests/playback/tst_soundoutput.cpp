// The GStreamer device playing into a real sound server, a private
// PulseAudio with a null sink: what a stream tells the server, and what
// happens when the server goes away behind ALSA's pulse plugin.

#include "core/apperror.h"
#include "mediafixtures.h"
#include "playback/gstmediadevice.h"
#include "privatesoundserver.h"
#include "recordingdialogs.h"
#include "testfiles.h"

#include "app/playlistview.h"
#include "app/tform1.h"

#include <optional>
#include <QFile>
#include <QScopeGuard>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

namespace {

// ALSA's pulse plugin, which finds the server through $PULSE_SERVER.
const QByteArray kAlsaThroughPulse = "alsasink device=pulse";

// Opens the device's file; false when the output cannot start at all (ALSA
// has no pulse plugin: package libasound2-plugins), with the reason.
bool opensOutput(GstMediaDevice &device, QString *reason)
{
    try {
        device.open();
        device.play();
    } catch (const EMCIDeviceError &error) {
        *reason = error.text();
        return false;
    }
    return true;
}

} // namespace

Q_DECLARE_METATYPE(MediaKind)

class TestSoundOutput : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void hugeTitlePlays_data();
    void hugeTitlePlays();
    void lostServerBehindAlsaStopsOnTheTrackItPlayed();
    void lostServerBehindAlsaStopsTheWindowOnce();
    void selectedEntryWaitsConnectedWithNoStream_data();
    void selectedEntryWaitsConnectedWithNoStream();

private:
    void requireSoundServer();

    QTemporaryDir m_dir;
    std::optional<PrivateSoundServer> m_soundServer;
    QByteArray m_long;
    QByteArray m_next;
};

void TestSoundOutput::initTestCase()
{
    QVERIFY2(m_dir.isValid(), qPrintable(m_dir.errorString()));
    try {
        m_long = makeTone(m_dir.path(), "long.wav", MediaKind::Wav, 20000);
        m_next = makeTone(m_dir.path(), "next.wav", MediaKind::Wav, 20000);
    } catch (const MediaFixtureError &error) {
        QFAIL(error.what());
    }
    m_soundServer.emplace();
    if (m_soundServer->isRunning())
        qputenv("PULSE_SERVER", m_soundServer->address());
}

void TestSoundOutput::cleanupTestCase()
{
    qunsetenv("PULSE_SERVER");
    m_soundServer.reset();
}

void TestSoundOutput::requireSoundServer()
{
    if (!m_soundServer->isRunning())
        QSKIP(qPrintable(
            QStringLiteral("no private sound server: %1").arg(m_soundServer->failure())));
}

// A title of a megabyte: the stream plays into the server, which is told only
// the title's first kilobyte (cut between characters); the device's own tags
// keep it whole.
void TestSoundOutput::hugeTitlePlays_data()
{
    QTest::addColumn<MediaKind>("kind");
    QTest::newRow("flac") << MediaKind::Flac;
    QTest::newRow("mp3") << MediaKind::Mp3Lame;
    QTest::newRow("ogg") << MediaKind::Vorbis;
}

void TestSoundOutput::hugeTitlePlays()
{
    QFETCH(MediaKind, kind);
    requireSoundServer();
    FixtureTags tags;
    // One byte, then two-byte characters: the kilobyte ends inside one.
    tags.title = "A" + QString(512 * 1024, QChar(0x0416)).toUtf8();
    tags.artist = "Artist";
    MAKE_FIXTURE(path, makeFfmpegTone(m_dir.path(), "huge title." + mediaSuffix(kind), kind, 3000,
                                      440, &tags));
    GstMediaDevice device("pulsesink");
    device.setFileName(path);
    try {
        device.open();
        device.play();
    } catch (const EMCIDeviceError &error) {
        QFAIL(qPrintable(error.text()));
    }
    QVERIFY(device.waitUntilPlaying(3000));
    QTRY_COMPARE_WITH_TIMEOUT(m_soundServer->playingStreams(), 1, 5000);
    const QByteArray told = "A" + QString(511, QChar(0x0416)).toUtf8();
    QTRY_COMPARE_WITH_TIMEOUT(m_soundServer->streamProperty("media.title"), QByteArrayList{told},
                              3000);
    QCOMPARE(m_soundServer->streamProperty("media.artist"), QByteArrayList{"Artist"});
    QTest::qWait(500);
    QCOMPARE(device.takeStreamError(), QString());
    QVERIFY(device.position() > 0);
    QCOMPARE(device.tags().title.toUtf8(), tags.title);
}

// With ALSA's pulse plugin, a sink whose server has gone takes sound as fast
// as it is given and says nothing: the track would run to its end at once and
// the next one after it. The device stops on the track that played and says
// that the output went.
void TestSoundOutput::lostServerBehindAlsaStopsOnTheTrackItPlayed()
{
    requireSoundServer();
    const auto restartServer = qScopeGuard([this] {
        if (!m_soundServer->isRunning() || m_soundServer->playingStreams() < 0)
            m_soundServer->restart();
    });
    GstMediaDevice device(kAlsaThroughPulse);
    device.setNextFileSource([this] { return m_next; });
    device.setFileName(m_long);
    if (QString reason; !opensOutput(device, &reason))
        QSKIP(qPrintable(QStringLiteral("no ALSA output through the server: %1").arg(reason)));
    QVERIFY(device.waitUntilPlaying(3000));
    QTRY_COMPARE_WITH_TIMEOUT(m_soundServer->playingStreams(), 1, 5000);
    QTest::qWait(500);

    m_soundServer->kill();
    QString error;
    QVERIFY(QTest::qWaitFor([&] { return !(error = device.takeStreamError()).isEmpty(); }, 5000));
    QVERIFY2(error.startsWith(QStringLiteral("Не вдалося відтворити \"%1\": Виведення звуку "
                                             "перервалося: ")
                                  .arg(QFile::decodeName(m_long))),
             qPrintable(error));
    QVERIFY(device.outputLost());
    QVERIFY(!device.takeQueuedStart());
    QCOMPARE(device.fileName(), m_long);
    QCOMPARE(device.position(), device.trackLength()); // ended
    QTest::qWait(500);
    QVERIFY(!device.takeQueuedStart());
    QCOMPARE(device.takeStreamError(), QString()); // said once

    m_soundServer->restart();
    QVERIFY2(m_soundServer->isRunning(), qPrintable(m_soundServer->failure()));
    device.open();
    device.play();
    QVERIFY(device.waitUntilPlaying(3000));
    QTRY_COMPARE_WITH_TIMEOUT(m_soundServer->playingStreams(), 1, 5000);
    QTest::qWait(500);
    QCOMPARE(device.takeStreamError(), QString());
    QVERIFY(device.position() < 5000);
}

// The window on that output: one stop and one message, on the row that played.
void TestSoundOutput::lostServerBehindAlsaStopsTheWindowOnce()
{
    requireSoundServer();
    const auto restartServer = qScopeGuard([this] {
        if (!m_soundServer->isRunning() || m_soundServer->playingStreams() < 0)
            m_soundServer->restart();
    });
    QTemporaryDir home;
    QFile playlist(home.filePath(QStringLiteral("o_playlist.ini")));
    QVERIFY(playlist.open(QIODevice::WriteOnly));
    QVERIFY(playlist.write(m_long + '\n' + m_next + '\n') > 0);
    playlist.close();
    RecordingDialogs dialogs;
    TForm1 window(std::make_unique<GstMediaDevice>(kAlsaThroughPulse), dialogs,
                  QFile::encodeName(home.path()));
    window.selectRow(0);
    window.ListBox1DblClick();
    QTRY_COMPARE_WITH_TIMEOUT(m_soundServer->playingStreams(), 1, 5000);
    QTest::qWait(500);

    m_soundServer->kill();
    QTRY_VERIFY_WITH_TIMEOUT(!window.TrackBar2->isEnabled(), 5000);
    QTest::qWait(1500);
    QCOMPARE(dialogs.texts().size(), 1);
    QVERIFY2(dialogs.texts().constFirst().contains(QStringLiteral("Виведення звуку перервалося")),
             qPrintable(dialogs.texts().constFirst()));
    QCOMPARE(window.selectedRow(), 0);
    QCOMPARE(window.windowTitle(), QStringLiteral("1. long.wav"));
}

// While nothing plays, the output for the selected entry connects to the
// server ahead of Play, with no stream on it (an idle stream would keep the
// sink from suspending); Enter then plays on one stream, in the entry's own
// format. A server that went away and came back meanwhile is connected to again.
void TestSoundOutput::selectedEntryWaitsConnectedWithNoStream_data()
{
    QTest::addColumn<bool>("serverRestarted");
    QTest::newRow("server as it was") << false;
    QTest::newRow("server restarted after the output connected") << true;
}

void TestSoundOutput::selectedEntryWaitsConnectedWithNoStream()
{
    QFETCH(bool, serverRestarted);
    requireSoundServer();
    StudioTone tone;
    tone.rate = 48000;
    tone.hz = {440};
    tone.milliseconds = 10000;
    MAKE_FIXTURE(mono, makeStudioWav(m_dir.path(), "mono 48 kHz.wav", tone));
    QTemporaryDir home;
    QVERIFY(writeFile(home.filePath(QStringLiteral("o_playlist.ini")), mono + '\n'));
    RecordingDialogs dialogs;
    auto device = std::make_unique<GstMediaDevice>("pulsesink");
    device->prepareInBackground();
    TForm1 window(std::move(device), dialogs, QFile::encodeName(home.path()));
    const int clientsBefore = m_soundServer->clients();
    QVERIFY(clientsBefore > 0);
    // The selection is made again until the warm-up has ended and the output connected.
    QTRY_VERIFY_WITH_TIMEOUT((window.ListBox1->clearSelection(), window.selectRow(0),
                              QTest::qWait(100), m_soundServer->clients() > clientsBefore),
                             10000);
    QTest::qWait(300);
    QCOMPARE(m_soundServer->playingStreams(), 0);
    if (serverRestarted) {
        m_soundServer->kill();
        m_soundServer->restart();
        QVERIFY(m_soundServer->isRunning());
        QTest::qWait(300);
    }

    window.ListBox1DblClick();
    QTRY_COMPARE_WITH_TIMEOUT(m_soundServer->playingStreams(), 1, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(window.TrackBar2->value() >= 1000, 5000);
    QCOMPARE(m_soundServer->playingStreams(), 1);
    QCOMPARE(m_soundServer->streamSampleSpecs(), QByteArrayList{"float32le 1ch 48000Hz"});
    QCOMPARE(window.playbackStatus(), TForm1::PlaybackStatus::Playing);
    QVERIFY2(dialogs.messages.isEmpty(), qPrintable(dialogs.texts().join('\n')));
}

QTEST_MAIN(TestSoundOutput)
#include "tst_soundoutput.moc"
