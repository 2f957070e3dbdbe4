// The device playing into a private PulseAudio whose null sink's monitor is
// recorded: a track that ends playback is heard to its last sample, whether
// it was opened in the output's format or queued in another and resampled,
// and the end is told once that sample has been heard. A Stop while the
// server still plays the last sound stops it at once.
#include "heardposition.h"
#include "playback/gstmediadevice.h"
#include "privatesoundserver.h"
#include "rampedtone.h"
#include "testfiles.h"

#include <cmath>
#include <cstdint>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Clock = HeardPosition::Clock;

constexpr char kStereo[] = "front-left,front-right";
// A sink that keeps a second of sound on the server, as a desktop's deep
// buffer may: on a null sink woken by its first stream, the last half
// second or so is still to be heard when the sink has rendered the end.
constexpr char kDeepBufferedSink[] = "pulsesink buffer-time=1000000";
// Quieter than this is silence: a tone here never is, at any sample.
constexpr float kAudible = 0.004f;

void appendLe(QByteArray &bytes, uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes.append(char((value >> (8 * i)) & 0xff));
}

// A 16-bit stereo wav of `frames` frames at `rate`: a sine of 100 frames a
// period, half a frame off its zero crossings so that no sample is silent,
// whose amplitude goes evenly from `from` to `to` (of full scale), so that
// any stretch of it tells where in the file it lies.
QByteArray writeTone(const QString &dir, const QByteArray &name, int rate, qsizetype frames,
                     double from, double to)
{
    const auto dataBytes = uint32_t(frames * 4);
    QByteArray wav;
    wav.append("RIFF");
    appendLe(wav, 36 + dataBytes, 4);
    wav.append("WAVEfmt ");
    appendLe(wav, 16, 4);
    appendLe(wav, 1, 2);
    appendLe(wav, 2, 2);
    appendLe(wav, uint32_t(rate), 4);
    appendLe(wav, uint32_t(rate) * 4, 4);
    appendLe(wav, 4, 2);
    appendLe(wav, 16, 2);
    wav.append("data");
    appendLe(wav, dataBytes, 4);
    for (qsizetype i = 0; i < frames; ++i) {
        const double amplitude = from + (to - from) * double(i) / double(frames);
        const double phase = 2 * M_PI * (double(i % 100) + 0.5) / 100;
        const auto sample = int16_t(std::lround(32767.0 * amplitude * std::sin(phase)));
        appendLe(wav, uint16_t(sample), 2);
        appendLe(wav, uint16_t(sample), 2);
    }
    const QString path = QDir(dir).filePath(QString::fromUtf8(name));
    if (!writeFile(path, wav))
        return {};
    return QFile::encodeName(path);
}

// The left channel of a float32 stereo recording.
std::vector<float> leftOf(const QByteArray &recording)
{
    const auto *samples = reinterpret_cast<const float *>(recording.constData());
    std::vector<float> left(size_t(recording.size()) / (2 * sizeof(float)));
    for (size_t i = 0; i < left.size(); ++i)
        left[i] = samples[2 * i];
    return left;
}

// The left channel of the file as the decoder hands it on (16-bit samples as
// float, exactly), converted to `rate` by GStreamer's own resampler as the
// output converts a queued track.
std::vector<float> decodedLeft(const QByteArray &path, int rate)
{
    QProcess launch;
    launch.start(QStringLiteral("gst-launch-1.0"),
                 {QStringLiteral("-q"), QStringLiteral("filesrc"),
                  QStringLiteral("location=%1").arg(QString::fromLocal8Bit(path)),
                  QStringLiteral("!"), QStringLiteral("decodebin"), QStringLiteral("!"),
                  QStringLiteral("audioconvert"), QStringLiteral("!"),
                  QStringLiteral("audioresample"), QStringLiteral("quality=10"),
                  QStringLiteral("!"), QStringLiteral("audio/x-raw,format=F32LE,rate=%1").arg(rate),
                  QStringLiteral("!"), QStringLiteral("fdsink")});
    launch.waitForFinished(30000);
    return leftOf(launch.readAllStandardOutput());
}

qsizetype lastAudible(const std::vector<float> &samples)
{
    for (auto i = qsizetype(samples.size()) - 1; i >= 0; --i) {
        if (std::fabs(samples[size_t(i)]) >= kAudible)
            return i;
    }
    return -1;
}

// How many frames of the reference's end the recording's last sound lacks:
// 0 when it ends with the reference's last frames, exactly; -1 when its last
// sound is nowhere in the reference.
qsizetype framesLostAtTheEnd(const std::vector<float> &recording,
                             const std::vector<float> &reference)
{
    constexpr qsizetype kProbe = 64;
    const qsizetype heardEnd = lastAudible(recording) + 1;
    const qsizetype end = lastAudible(reference) + 1;
    if (heardEnd < kProbe || end < kProbe)
        return -1;
    for (qsizetype at = end - kProbe; at >= 0; --at) {
        if (std::equal(reference.begin() + at, reference.begin() + at + kProbe,
                       recording.begin() + heardEnd - kProbe))
            return end - (at + kProbe);
    }
    return -1;
}

double msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

} // namespace

class TestPlayedToTheEnd : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void lastTrackIsHeardToItsLastSample_data();
    void lastTrackIsHeardToItsLastSample();
    void endIsToldOnceItsLastSoundIsHeard();
    void stopWhileTheEndPlaysStopsAtOnce();
    void pickWhileTheEndPlaysIsHeardAtOnce();

private:
    QTemporaryDir m_dir;
};

void TestPlayedToTheEnd::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TestPlayedToTheEnd::cleanup()
{
    qunsetenv("PULSE_SERVER");
}

void TestPlayedToTheEnd::lastTrackIsHeardToItsLastSample_data()
{
    QTest::addColumn<int>("firstRate");
    QTest::addColumn<int>("queuedRate"); // 0: nothing queued
    QTest::newRow("a track at the output's rate") << 44100 << 0;
    QTest::newRow("a 48 kHz track at its own rate") << 48000 << 0;
    QTest::newRow("a queued track at the same rate") << 44100 << 44100;
    QTest::newRow("a queued 48 kHz track, resampled") << 44100 << 48000;
}

// The recording ends with the last frames of the track that ended, sample
// for sample: nothing of its end is cut off.
void TestPlayedToTheEnd::lastTrackIsHeardToItsLastSample()
{
    QFETCH(int, firstRate);
    QFETCH(int, queuedRate);
    const QByteArray first = writeTone(m_dir.path(), "first.wav", firstRate, 44100, 0.1, 0.3);
    QVERIFY(!first.isEmpty());
    QByteArray queued;
    if (queuedRate > 0) {
        queued = writeTone(m_dir.path(), "queued.wav", queuedRate, queuedRate, 0.3, 0.6);
        QVERIFY(!queued.isEmpty());
    }
    PrivateSoundServer server(QByteArray("rate=") + QByteArray::number(firstRate) +
                              " format=float32le channels=2");
    if (!server.isRunning())
        QSKIP(qPrintable(QStringLiteral("no private sound server: %1").arg(server.failure())));
    qputenv("PULSE_SERVER", server.address());

    GstMediaDevice device;
    device.setOpeningVolume(1000);
    int asked = 0;
    device.setNextFileSource([&] { return ++asked == 1 ? queued : QByteArray(); });
    const QByteArray recording = server.record("float32le", firstRate, kStereo, [&] {
        device.setFileName(first);
        device.open();
        device.play();
        if (!queued.isEmpty())
            QVERIFY(QTest::qWaitFor([&] { return device.takeQueuedStart(); }, 5000));
        QVERIFY(QTest::qWaitFor([&] { return device.position() >= device.trackLength(); }, 5000));
        QTest::qWait(300);
    });
    const std::vector<float> reference = decodedLeft(queued.isEmpty() ? first : queued, firstRate);
    QCOMPARE(framesLostAtTheEnd(leftOf(recording), reference), 0);
}

// The end (the position at the length) comes once the last sound has been
// heard, not while the server still plays it; Play then starts the track
// again on the same output.
void TestPlayedToTheEnd::endIsToldOnceItsLastSoundIsHeard()
{
    const QByteArray tone = writeTone(m_dir.path(), "tone.wav", 44100, 3 * 44100, 0.1, 0.3);
    QVERIFY(!tone.isEmpty());
    PrivateSoundServer server;
    if (!server.isRunning())
        QSKIP(qPrintable(QStringLiteral("no private sound server: %1").arg(server.failure())));
    qputenv("PULSE_SERVER", server.address());
    HeardPosition heard(server.address(), "null");
    QVERIFY2(heard.isListening(), qPrintable(heard.failure()));

    GstMediaDevice device(kDeepBufferedSink);
    device.setFileName(tone);
    device.open();
    device.play();
    QVERIFY(QTest::qWaitFor([&] { return device.position() >= device.trackLength(); }, 8000));
    const Clock::time_point toldAt = Clock::now();
    // The monitor's times are true only once it delivers in small steps.
    QVERIFY(heard.waitUntilSteady(0));
    QTest::qWait(700);
    QVERIFY(heard.lastSound());
    // The monitor hears the sink a few ms late; the drain looks every few ms.
    const double heardAfter = msBetween(toldAt, *heard.lastSound());
    QVERIFY2(heardAfter <= 30 && heardAfter >= -60,
             qPrintable(QStringLiteral("sound heard until %1 ms after the end").arg(heardAfter)));
    QCOMPARE(device.takeStreamError(), QString());

    device.open();
    device.play();
    QVERIFY(QTest::qWaitFor([&] { return device.position() >= 300; }, 5000));
    QTest::qWait(100);
    QVERIFY(msBetween(toldAt, *heard.lastSound()) >= 300);
}

// Stop while the server still plays the end: the sound stops there and then.
void TestPlayedToTheEnd::stopWhileTheEndPlaysStopsAtOnce()
{
    const QByteArray tone = writeTone(m_dir.path(), "tone.wav", 44100, 3 * 44100, 0.1, 0.3);
    QVERIFY(!tone.isEmpty());
    PrivateSoundServer server;
    if (!server.isRunning())
        QSKIP(qPrintable(QStringLiteral("no private sound server: %1").arg(server.failure())));
    qputenv("PULSE_SERVER", server.address());
    HeardPosition heard(server.address(), "null");
    QVERIFY2(heard.isListening(), qPrintable(heard.failure()));

    GstMediaDevice device(kDeepBufferedSink);
    device.setFileName(tone);
    device.open();
    device.play();
    // The sink has rendered all of it, and the server plays its end.
    QVERIFY(QTest::qWaitFor([&] { return device.position() == device.trackLength() - 1; }, 8000));
    QTest::qWait(200);
    const Clock::time_point stoppedAt = Clock::now();
    device.stop();
    QVERIFY(heard.waitUntilSteady(0));
    QTest::qWait(600);
    QVERIFY(heard.lastSound());
    const double heardAfter = msBetween(stoppedAt, *heard.lastSound());
    QVERIFY2(heardAfter >= -30 && heardAfter <= 40,
             qPrintable(QStringLiteral("sound heard until %1 ms after Stop").arg(heardAfter)));
}

// A pick while the server still plays the end: the picked track is heard
// there and then, as a pick is at any other moment.
void TestPlayedToTheEnd::pickWhileTheEndPlaysIsHeardAtOnce()
{
    const QByteArray tone = writeTone(m_dir.path(), "tone.wav", 44100, 3 * 44100, 0.1, 0.3);
    const QByteArray picked = RampedTone::write(m_dir.path(), "picked.wav", 5000);
    QVERIFY(!tone.isEmpty() && !picked.isEmpty());
    PrivateSoundServer server;
    if (!server.isRunning())
        QSKIP(qPrintable(QStringLiteral("no private sound server: %1").arg(server.failure())));
    qputenv("PULSE_SERVER", server.address());
    HeardPosition heard(server.address(), "null");
    QVERIFY2(heard.isListening(), qPrintable(heard.failure()));

    GstMediaDevice device(kDeepBufferedSink);
    device.setFileName(tone);
    device.open();
    device.play();
    QVERIFY(QTest::qWaitFor([&] { return device.position() == device.trackLength() - 1; }, 8000));
    QTest::qWait(100);
    QVERIFY(heard.waitUntilSteady(0));
    device.setFileName(picked);
    device.open();
    device.play();
    const Clock::time_point pickedAt = Clock::now();
    // When the sound heard stood at the picked track's start, by where it
    // stands now (the ramp's loudness).
    std::optional<Clock::time_point> startHeardAt;
    QVERIFY(QTest::qWaitFor(
        [&] {
            const std::optional<double> at = heard.nowMs();
            if (!at || *at > 1000)
                return false;
            startHeardAt = Clock::now() - std::chrono::microseconds(qint64(*at * 1000));
            return true;
        },
        5000));
    const double late = msBetween(pickedAt, *startHeardAt);
    // A pick that waits for the end to be played comes some 400 ms late.
    QVERIFY2(late <= 250, qPrintable(QStringLiteral("the pick was heard %1 ms late").arg(late)));
}

QTEST_GUILESS_MAIN(TestPlayedToTheEnd)
#include "tst_playedtotheend.moc"
