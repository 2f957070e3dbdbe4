// Files that try to make the GStreamer device do more than play a local
// file: streaming manifests named like media, manifests that point at FIFOs
// or at themselves, a name swapped for a FIFO, a pipeline that stops
// answering, a sound output that cannot start. Each must fail (or go on) on
// its own, offline, within the device's bounds, with few threads left over.

#include "core/apperror.h"
#include "loopbacklistener.h"
#include "mediafixtures.h"
#include "playback/audiosinkselector.h"
#include "playback/devicetexts.h"
#include "playback/gstmediadevice.h"
#include "playback/localmediapolicy.h"
#include "privatesoundserver.h"

#include <cstdio>
#include <optional>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

const QByteArray kSink = "fakesink sync=true";
// The device's own bound on open() is 5 s; the rest is slack for a busy machine.
constexpr qint64 kOpenLimitMs = 8000;
// Slack on top of a short, injected bound.
constexpr qint64 kSlackMs = 1000;
const char *const kChildOption = "--open-with-few-descriptors";

int threadCount()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (QByteArray line; !(line = status.readLine()).isEmpty();) {
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    }
    return -1;
}

int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot).size());
}

// The sound server's shared-memory segments; other tests running beside this one
// keep their own files in /dev/shm.
QSet<QString> sharedMemoryFiles()
{
    const QStringList names = QDir(QStringLiteral("/dev/shm"))
                                  .entryList({QStringLiteral("pulse-shm-*")},
                                             QDir::AllEntries | QDir::Hidden | QDir::System);
    return QSet<QString>(names.begin(), names.end());
}

// The text open() fails with; empty when it succeeded.
QString openFailure(GstMediaDevice &device)
{
    try {
        device.open();
    } catch (const EMCIDeviceError &error) {
        return error.text().isEmpty() ? QStringLiteral("(no text)") : error.text();
    }
    return {};
}

// Plays the open media on an output that cannot start: play() returns at
// once, and why the output could not start is told after it. The text told,
// or what happened instead: "(played)" when the output started, "(not told)"
// when nothing was told within timeoutMs.
QString laterStartFailure(GstMediaDevice &device, int timeoutMs)
{
    device.play();
    QElapsedTimer timer;
    timer.start();
    while (!timer.hasExpired(timeoutMs)) {
        if (QString failure = device.takeStartFailure(); !failure.isEmpty())
            return failure;
        if (device.waitUntilPlaying(10))
            return QStringLiteral("(played)");
    }
    return QStringLiteral("(not told)");
}

// Plays until position() reaches trackLength() or timeoutMs pass.
int playToEnd(GstMediaDevice &device, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (device.position() != device.trackLength() && !timer.hasExpired(timeoutMs))
        QTest::qSleep(20);
    return device.position();
}

// The child of soundOutputShortOfDescriptors: opens path with the default
// sink while the process can open only a few more descriptors, and prints
// how that went.
int openWithFewDescriptors(const QByteArray &path)
{
    // The media opens, and the sound output's plugin loads, while
    // descriptors are plenty; the output made again at the play after a stop
    // is the only one short of them.
    GstMediaDevice device;
    device.setFileName(path);
    device.open();
    device.play();
    device.stop();
    // Until the stopped output has closed, a new one would share its connection.
    for (int wait = 0; wait < 500 && GstMediaDevice::abandonedPipelines() > 0; ++wait)
        QThread::msleep(10);
    const rlimit limit{rlim_t(openDescriptors() + 3), rlim_t(openDescriptors() + 3)};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
        std::printf("setrlimit failed\n");
        return 1;
    }
    QElapsedTimer timer;
    timer.start();
    const QString failure = laterStartFailure(device, 10000);
    std::printf("elapsed %lld\n%s\n", timer.elapsed(),
                qPrintable(QStringLiteral("told ") + failure));
    std::fflush(stdout);
    return 0;
}

} // namespace

class TestUntrustedMedia : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void policyRefuses_data();
    void policyRefuses();
    void manifestReachesNoNetwork_data();
    void manifestReachesNoNetwork();
    void manifestOfLocalFilesFailsPromptly_data();
    void manifestOfLocalFilesFailsPromptly();
    void misbehavingDecoderIsNeverPlugged_data();
    void misbehavingDecoderIsNeverPlugged();
    void refusedElementInThePipelineFailsTheOpen();
    void nameSwappedForFifoAfterOpenKeepsPlaying();
    void stuckPrerollIsAbandonedWithinBound();
    void stuckSeekAndCloseReturnWithinBound_data();
    void stuckSeekAndCloseReturnWithinBound();
    void soundServerIsChosenAndPlays();
    void lostSoundServerStopsAndPlaysOnceBack();
    void soundOutputShortOfDescriptorsFailsClearly();

private:
    void requireSoundServer();

    QTemporaryDir m_dir;
    LoopbackListener m_listener;
    std::optional<PrivateSoundServer> m_soundServer;
    QByteArray m_good;
    QByteArray m_goodMp3;
    QByteArray m_longMp3;
};

void TestUntrustedMedia::initTestCase()
{
    QVERIFY2(m_dir.isValid(), qPrintable(m_dir.errorString()));
    QVERIFY2(m_listener.isListening(), "cannot listen on 127.0.0.1");
    try {
        m_good = makeTone(m_dir.path(), "good.wav", MediaKind::Wav, 2000);
        m_goodMp3 = makeTone(m_dir.path(), "good.mp3", MediaKind::Mp3Cbr, 2000);
        m_longMp3 = makeTone(m_dir.path(), "long.mp3", MediaKind::Mp3Cbr, 30000);
    } catch (const MediaFixtureError &error) {
        QFAIL(error.what());
    }
    m_soundServer.emplace();
    if (m_soundServer->isRunning())
        qputenv("PULSE_SERVER", m_soundServer->address());
}

void TestUntrustedMedia::cleanupTestCase()
{
    qunsetenv("PULSE_SERVER");
    m_soundServer.reset();
}

void TestUntrustedMedia::requireSoundServer()
{
    if (!m_soundServer->isRunning())
        QSKIP(qPrintable(
            QStringLiteral("no private sound server: %1").arg(m_soundServer->failure())));
}

void TestUntrustedMedia::policyRefuses_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("klass");
    QTest::addColumn<bool>("uriSource");
    QTest::addColumn<bool>("refused");
    QTest::newRow("local file source")
        << QByteArray("filesrc") << QByteArray("Source/File") << true << false;
    QTest::newRow("mp3 parser") << QByteArray("mpegaudioparse") << QByteArray("Codec/Parser/Audio")
                                << false << false;
    QTest::newRow("wav demuxer") << QByteArray("wavparse") << QByteArray("Codec/Demuxer/Audio")
                                 << false << false;
    QTest::newRow("decoder") << QByteArray("avdec_wmav2") << QByteArray("Codec/Decoder/Audio")
                             << false << false;
    QTest::newRow("hls") << QByteArray("hlsdemux") << QByteArray("Codec/Demuxer/Adaptive") << false
                         << true;
    QTest::newRow("dash 2") << QByteArray("dashdemux2") << QByteArray("Codec/Demuxer/Adaptive")
                            << false << true;
    QTest::newRow("adaptive of another name")
        << QByteArray("newdemux") << QByteArray("Codec/Demuxer/Adaptive") << false << true;
    QTest::newRow("hls filed elsewhere")
        << QByteArray("hlsdemux2") << QByteArray("Codec/Demuxer") << false << true;
    QTest::newRow("sdp") << QByteArray("sdpdemux") << QByteArray("Codec/Demuxer/Network/RTP")
                         << false << true;
    QTest::newRow("http source") << QByteArray("souphttpsrc") << QByteArray("Source/Network")
                                 << true << true;
    QTest::newRow("game music decoder")
        << QByteArray("gmedec") << QByteArray("Codec/Audio/Decoder") << false << true;
    QTest::newRow("sid decoder") << QByteArray("siddec") << QByteArray("Codec/Decoder/Audio")
                                 << false << true;
    QTest::newRow("other file source")
        << QByteArray("giosrc") << QByteArray("Source/File") << true << true;
    QTest::newRow("source without uri")
        << QByteArray("tcpclientsrc") << QByteArray("Source/Network") << false << true;
}

void TestUntrustedMedia::policyRefuses()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, klass);
    QFETCH(bool, uriSource);
    QFETCH(bool, refused);
    QCOMPARE(LocalMediaPolicy::refuses({name, klass, uriSource}), refused);
}

void TestUntrustedMedia::manifestReachesNoNetwork_data()
{
    QTest::addColumn<QByteArray>("path");
    const QString dir = m_dir.path();
    const QByteArray segment = m_listener.url("/seg.ts");
    const QByteArray fragment = m_listener.url("/seg.mp4");
    MAKE_FIXTURE(hlsMp3, makeHlsPlaylist(dir, "hls.mp3", segment));
    MAKE_FIXTURE(hlsWav, makeHlsPlaylist(dir, "hls.wav", segment));
    MAKE_FIXTURE(hlsWma, makeHlsPlaylist(dir, "hls.wma", segment));
    MAKE_FIXTURE(hlsMpg, makeHlsPlaylist(dir, "hls.mpg", segment));
    MAKE_FIXTURE(dashMp3, makeDashManifest(dir, "dash.mp3", fragment));
    MAKE_FIXTURE(dashWma, makeDashManifest(dir, "dash.wma", fragment));
    MAKE_FIXTURE(hlsFlac, makeHlsPlaylist(dir, "hls.flac", segment));
    MAKE_FIXTURE(hlsOgg, makeHlsPlaylist(dir, "hls.ogg", segment));
    MAKE_FIXTURE(hlsOpus, makeHlsPlaylist(dir, "hls.opus", segment));
    MAKE_FIXTURE(dashM4a, makeDashManifest(dir, "dash.m4a", fragment));
    QTest::newRow("hls named .mp3") << hlsMp3;
    QTest::newRow("hls named .wav") << hlsWav;
    QTest::newRow("hls named .wma") << hlsWma;
    QTest::newRow("hls named .mpg") << hlsMpg;
    QTest::newRow("dash named .mp3") << dashMp3;
    QTest::newRow("dash named .wma") << dashWma;
    QTest::newRow("hls named .flac") << hlsFlac;
    QTest::newRow("hls named .ogg") << hlsOgg;
    QTest::newRow("hls named .opus") << hlsOpus;
    QTest::newRow("dash named .m4a") << dashM4a;
}

void TestUntrustedMedia::manifestReachesNoNetwork()
{
    QFETCH(QByteArray, path);
    GstMediaDevice device(kSink);
    device.setFileName(path);
    QElapsedTimer timer;
    timer.start();
    const QString failure = openFailure(device);
    const qint64 elapsed = timer.elapsed();
    // Whatever might still be on its way has had time to arrive.
    QVERIFY2(!m_listener.connectionArrived(500), "the device connected to the network");
    QVERIFY2(!failure.isEmpty(), "a manifest opened as media");
    QVERIFY2(failure.contains(QStringLiteral("відтворюються лише локальні медіафайли")),
             qPrintable(failure));
    QVERIFY2(elapsed < kOpenLimitMs, qPrintable(QString::number(elapsed)));
    QCOMPARE(device.deviceId(), uint16_t(0));

    // The device is not stuck: a good file plays next.
    device.setFileName(m_good);
    device.open();
    QVERIFY(device.trackLength() > 0);
}

void TestUntrustedMedia::manifestOfLocalFilesFailsPromptly_data()
{
    QTest::addColumn<QByteArray>("path");
    const QString dir = m_dir.path();
    const QByteArray fifo = QFile::encodeName(dir) + "/segment.fifo";
    QVERIFY(::mkfifo(fifo.constData(), 0600) == 0);
    MAKE_FIXTURE(hlsFifo, makeHlsPlaylist(dir, "hls-fifo.mp3", "file://" + fifo));
    MAKE_FIXTURE(hlsItself, makeHlsPlaylist(dir, "hls-itself.mp3", "hls-itself.mp3"));
    MAKE_FIXTURE(dashFifo, makeDashManifest(dir, "dash-fifo.mp3", "file://" + fifo));
    MAKE_FIXTURE(dashItself, makeDashManifest(dir, "dash-itself.mp3", "dash-itself.mp3"));
    QTest::newRow("hls segment is a fifo") << hlsFifo;
    QTest::newRow("hls segment is the playlist") << hlsItself;
    QTest::newRow("dash segment is a fifo") << dashFifo;
    QTest::newRow("dash segment is the manifest") << dashItself;
}

void TestUntrustedMedia::manifestOfLocalFilesFailsPromptly()
{
    QFETCH(QByteArray, path);
    const int threadsBefore = threadCount();
    QElapsedTimer timer;
    timer.start();
    {
        GstMediaDevice device(kSink);
        device.setFileName(path);
        const QString failure = openFailure(device);
        QVERIFY2(failure.contains(QStringLiteral("відтворюються лише локальні медіафайли")),
                 qPrintable(failure));
        QVERIFY2(timer.elapsed() < kOpenLimitMs, qPrintable(QString::number(timer.elapsed())));

        device.setFileName(m_good);
        device.open();
        QVERIFY(device.trackLength() > 0);
    }
    // Closing went as quickly, and nothing keeps spinning behind the caller's back.
    QVERIFY2(timer.elapsed() < kOpenLimitMs, qPrintable(QString::number(timer.elapsed())));
    const int threadsAfter = threadCount();
    QVERIFY2(
        threadsAfter <= threadsBefore + 10,
        qPrintable(QStringLiteral("%1 threads, %2 before").arg(threadsAfter).arg(threadsBefore)));
}

void TestUntrustedMedia::misbehavingDecoderIsNeverPlugged_data()
{
    QTest::addColumn<QByteArray>("path");
    // An NSF (game music) header that states no songs makes gmedec read
    // through a null pointer in its streaming thread, taking the program down.
    MAKE_FIXTURE(noSongs, makeTextFile(m_dir.path(), "no songs.mp3",
                                       QByteArray("NESM\x1a\x01", 6) + QByteArray(123, '\0')));
    // siddec leaves its streaming thread behind for every SID tune opened.
    MAKE_FIXTURE(sidTune,
                 makeTextFile(m_dir.path(), "sid tune.mp3", "PSID" + QByteArray(200, '\0')));
    QTest::newRow("game music without songs") << noSongs;
    QTest::newRow("sid tune") << sidTune;
}

void TestUntrustedMedia::misbehavingDecoderIsNeverPlugged()
{
    QFETCH(QByteArray, path);
    GstMediaDevice device(kSink);
    device.setFileName(m_good);
    device.open(); // the threads every pipeline has are there from here
    const int threadsBefore = threadCount();
    for (int attempt = 0; attempt < 5; ++attempt) {
        device.setFileName(path);
        const QString failure = openFailure(device);
        QVERIFY2(failure.contains(QStringLiteral("відтворюються лише локальні медіафайли")),
                 qPrintable(failure));
    }
    QVERIFY2(
        threadCount() <= threadsBefore + 2,
        qPrintable(QStringLiteral("%1 threads, %2 before").arg(threadCount()).arg(threadsBefore)));
    device.setFileName(m_good);
    device.open();
    QVERIFY(device.trackLength() > 0);
}

void TestUntrustedMedia::refusedElementInThePipelineFailsTheOpen()
{
    // The ranks keep decodebin from plugging a refused element; one that
    // comes in another way (here at the end of the decoder's chain: an RTP
    // payloader, filed under Network) is caught as it joins the pipeline.
    GstMediaDevice device(kSink);
    GstMediaDevice::Faults faults;
    faults.decoderElements = "audioconvert ! rtpL16pay ! rtpL16depay ! audioconvert";
    device.setFaults(faults);
    device.setFileName(m_good);
    const QString failure = openFailure(device);
    QVERIFY2(failure.contains(QStringLiteral("(rtpL16")) &&
                 failure.contains(QStringLiteral("); відтворюються лише локальні медіафайли")),
             qPrintable(failure));
    QCOMPARE(device.deviceId(), uint16_t(0));
}

void TestUntrustedMedia::nameSwappedForFifoAfterOpenKeepsPlaying()
{
    MAKE_FIXTURE(path, makeTone(m_dir.path(), "swapped.mp3", MediaKind::Mp3Cbr, 1000));
    // The sink fails after a few buffers, and the seek that follows starts
    // the pipeline afresh, which reads the file again from its start.
    GstMediaDevice device("identity error-after=10 ! fakesink sync=true");
    device.setFileName(path);
    device.open();
    const int length = device.trackLength();
    device.play();
    QCOMPARE(playToEnd(device, 5000), length);
    QVERIFY(!device.takeStreamError().isEmpty());

    const QByteArray fifo = path + ".fifo";
    QVERIFY(::mkfifo(fifo.constData(), 0600) == 0);
    QVERIFY(::rename(fifo.constData(), path.constData()) == 0);

    QElapsedTimer timer;
    timer.start();
    device.setPosition(0);
    QVERIFY2(timer.elapsed() < kOpenLimitMs, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(device.position(), 0);
    QCOMPARE(device.trackLength(), length);
    device.play();
    QCOMPARE(playToEnd(device, 5000), length);
    const QString error = device.takeStreamError();
    QVERIFY2(error.contains(QLatin1String("Failed after iterations as requested.")),
             qPrintable(error));
}

void TestUntrustedMedia::stuckPrerollIsAbandonedWithinBound()
{
    // identity sleeps 30 s on every buffer in the streaming thread: the
    // pipeline never prerolls, and taking it to NULL waits for the sleep.
    const GstMediaDevice::Bounds bounds{1000ms, 1000ms};
    const int threadsBefore = threadCount();
    auto stuck = std::make_unique<GstMediaDevice>(kSink, bounds);
    GstMediaDevice::Faults faults;
    faults.decoderElements = "identity sleep-time=30000000";
    stuck->setFaults(faults);
    stuck->setFileName(m_good);
    for (int attempt = 0; attempt < 2; ++attempt) {
        QElapsedTimer timer;
        timer.start();
        const QString failure = openFailure(*stuck);
        const qint64 elapsed = timer.elapsed();
        QVERIFY2(failure.contains(QStringLiteral("Відтворення не почалося вчасно.")),
                 qPrintable(failure));
        QVERIFY2(elapsed < bounds.open.count() + kSlackMs, qPrintable(QString::number(elapsed)));
        QCOMPARE(stuck->deviceId(), uint16_t(0));
    }
    QElapsedTimer timer;
    timer.start();
    stuck.reset();
    QVERIFY2(timer.elapsed() < bounds.command.count() + kSlackMs,
             qPrintable(QString::number(timer.elapsed())));

    // While the abandoned pipelines sleep, GStreamer serves everyone else.
    GstMediaDevice device(kSink);
    device.setFileName(m_good);
    device.open();
    device.play();
    QVERIFY(device.waitUntilPlaying(3000));
    // Each abandoned pipeline holds a few threads until its sleep ends.
    QVERIFY2(threadCount() <= threadsBefore + 20, qPrintable(QString::number(threadCount())));
}

void TestUntrustedMedia::stuckSeekAndCloseReturnWithinBound_data()
{
    QTest::addColumn<bool>("seek");
    QTest::newRow("seek") << true;
    QTest::newRow("close") << false;
}

void TestUntrustedMedia::stuckSeekAndCloseReturnWithinBound()
{
    // identity sleeps 2.5 s on every buffer: the open succeeds after one
    // sleep, and once the next buffer is on its way, a flushing seek and the
    // way back to NULL each wait for the sleep to end.
    QFETCH(bool, seek);
    const GstMediaDevice::Bounds bounds{5000ms, 300ms};
    auto device = std::make_unique<GstMediaDevice>(kSink, bounds);
    GstMediaDevice::Faults faults;
    faults.decoderElements = "identity sleep-time=2500000";
    device->setFaults(faults);
    device->setFileName(m_good);
    device->open();
    QVERIFY(device->deviceId() != 0);
    QElapsedTimer timer;
    if (seek) {
        // The first seek is quick (the streaming thread waits in the sink);
        // it sends the next buffer into the sleep.
        device->setPosition(500);
        timer.start();
        QString failure;
        try {
            device->setPosition(1000);
        } catch (const EMCIDeviceError &error) {
            failure = error.text();
        }
        QVERIFY2(timer.elapsed() < bounds.command.count() + kSlackMs,
                 qPrintable(QString::number(timer.elapsed())));
        QVERIFY2(failure.contains(QStringLiteral("не відповів за 0.3 с")), qPrintable(failure));
        QCOMPARE(device->deviceId(), uint16_t(0)); // closed
    } else {
        // Playing renders the first buffer and sends the next into the sleep.
        device->play();
        QTest::qSleep(200);
    }
    timer.start();
    device.reset();
    QVERIFY2(timer.elapsed() < bounds.command.count() + kSlackMs,
             qPrintable(QString::number(timer.elapsed())));
}

void TestUntrustedMedia::soundServerIsChosenAndPlays()
{
    requireSoundServer();
    QCOMPARE(AudioSinkSelector::chooseSink(), QByteArray("pulsesink"));

    // The default sink plays into the server.
    QCOMPARE(m_soundServer->playingStreams(), 0);
    {
        GstMediaDevice device;
        device.setFileName(m_good);
        device.open();
        device.play();
        QVERIFY(device.waitUntilPlaying(3000));
        QCOMPARE(m_soundServer->playingStreams(), 1);
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_soundServer->playingStreams(), 0, 5000);
}

// The sound server dies while a track plays: the stream error says the output
// went, and the first open after the server is back plays into it.
void TestUntrustedMedia::lostSoundServerStopsAndPlaysOnceBack()
{
    requireSoundServer();
    const auto restartServer = qScopeGuard([this] {
        if (!m_soundServer->isRunning() || m_soundServer->playingStreams() < 0)
            m_soundServer->restart();
    });
    GstMediaDevice device;
    device.setFileName(m_longMp3);
    device.open();
    device.play();
    QVERIFY(device.waitUntilPlaying(3000));
    QTRY_COMPARE_WITH_TIMEOUT(m_soundServer->playingStreams(), 1, 5000);

    m_soundServer->kill();
    QString error;
    QVERIFY(QTest::qWaitFor([&] { return !(error = device.takeStreamError()).isEmpty(); }, 5000));
    QVERIFY2(error.contains(QStringLiteral("Виведення звуку перервалося: ")), qPrintable(error));
    QVERIFY(device.outputLost());
    QCOMPARE(device.position(), device.trackLength()); // ended
    QVERIFY(device.takeStreamError().isEmpty());       // said once
    // Play again while the server is still gone: the output cannot start,
    // and says so once play() has returned.
    device.open();
    const QString failure = laterStartFailure(device, 5000);
    QVERIFY2(failure.startsWith(
                 DeviceTexts::playFailure(m_longMp3, DeviceTexts::soundOutputFailure(QString()))),
             qPrintable(failure));
    QVERIFY(device.takeStartFailure().isEmpty()); // said once

    m_soundServer->restart();
    QVERIFY2(m_soundServer->isRunning(), qPrintable(m_soundServer->failure()));
    device.open();
    QVERIFY(!device.outputLost());
    device.play();
    QVERIFY(device.waitUntilPlaying(3000));
    QTRY_COMPARE_WITH_TIMEOUT(m_soundServer->playingStreams(), 1, 5000);
    QTest::qWait(300);
    QCOMPARE(device.takeStreamError(), QString());
}

void TestUntrustedMedia::soundOutputShortOfDescriptorsFailsClearly()
{
#ifdef __SANITIZE_ADDRESS__
    // The sanitizer build also checks every virtual call's object, and that check opens a
    // pipe: with no descriptor left it reports a sound object as bad and ends the child.
    QSKIP("the sanitizers need descriptors of their own; the normal build runs this case");
#endif
    requireSoundServer();
    const QSet<QString> sharedBefore = sharedMemoryFiles();
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QString::fromLatin1(kChildOption), QFile::decodeName(m_good)});
    QVERIFY(child.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(child.readAllStandardOutput());
    QCOMPARE(child.exitCode(), 0);
    const QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY2(lines.size() == 2 && lines[0].startsWith(QLatin1String("elapsed ")),
             qPrintable(output));
    const qint64 elapsed = lines[0].mid(8).toLongLong();
    QVERIFY2(elapsed < kOpenLimitMs, qPrintable(output));
    QVERIFY2(lines[1].contains(QStringLiteral("Не вдалося запустити виведення звуку: ")),
             qPrintable(output));
    QVERIFY2(lines[1].contains(QLatin1String("Too many open files")), qPrintable(output));
    QCOMPARE(sharedMemoryFiles() - sharedBefore, QSet<QString>());
}

int main(int argc, char *argv[])
{
    if (argc == 3 && qstrcmp(argv[1], kChildOption) == 0)
        return openWithFewDescriptors(argv[2]);
    QCoreApplication app(argc, argv);
    TestUntrustedMedia test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_untrustedmedia.moc"
