// The sound reaches the server as the file holds it (pulsesink on a private
// PulseAudio whose null sink runs in the format a row names): the stream
// opens at the track's rate and in its channels, in float samples, and what
// the sink's monitor records is, sample for sample, what GStreamer's own
// decoder makes of the file. A pick of a track in another format opens the
// stream anew in that format; a track queued behind another in another
// format is converted to the open stream's and joins it with no gap.
#include "mediafixtures.h"
#include "playback/gstmediadevice.h"
#include "privatesoundserver.h"

#include <cmath>
#include <cstring>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(StudioTone)

namespace {

constexpr char kStereo[] = "front-left,front-right";
constexpr char kSurround[] = "front-left,front-right,front-center,lfe,rear-left,rear-right";

// What GStreamer's decoder makes of the file, in the given raw format.
QByteArray decoded(const QByteArray &path, const QByteArray &format)
{
    QProcess launch;
    launch.start(QStringLiteral("gst-launch-1.0"),
                 {QStringLiteral("-q"), QStringLiteral("filesrc"),
                  QStringLiteral("location=%1").arg(QString::fromLocal8Bit(path)),
                  QStringLiteral("!"), QStringLiteral("decodebin"), QStringLiteral("!"),
                  QStringLiteral("audioconvert"), QStringLiteral("!"),
                  QStringLiteral("audio/x-raw,format=%1").arg(QString::fromLatin1(format)),
                  QStringLiteral("!"), QStringLiteral("fdsink")});
    launch.waitForFinished(30000);
    return launch.readAllStandardOutput();
}

// How many frames of `reference`, from its first 0.1 s on, the recording
// holds one after another exactly as they are; 0 when it holds none.
qsizetype framesHeldExactly(const QByteArray &recording, const QByteArray &reference,
                            qsizetype frameBytes, int rate)
{
    const qsizetype from = qsizetype(rate / 10) * frameBytes;
    const qsizetype probe = 64 * frameBytes;
    if (reference.size() < from + probe)
        return 0;
    const QByteArray window = reference.mid(from, probe);
    for (qsizetype at = recording.indexOf(window); at >= 0;
         at = recording.indexOf(window, at + 1)) {
        if (at % frameBytes != 0)
            continue;
        qsizetype same = 0;
        const qsizetype most = std::min(recording.size() - at, reference.size() - from);
        while (same < most && recording[at + same] == reference[from + same])
            ++same;
        return same / frameBytes;
    }
    return 0;
}

} // namespace

class TestOutputFormat : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void soundReachesTheSinkAsTheFileHoldsIt_data();
    void soundReachesTheSinkAsTheFileHoldsIt();
    void pickInAnotherFormatOpensTheStreamInIt();
    void queuedTrackInAnotherFormatJoinsOnTheOpenStream();

private:
    QTemporaryDir m_dir;
};

void TestOutputFormat::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TestOutputFormat::cleanup()
{
    qunsetenv("PULSE_SERVER");
}

void TestOutputFormat::soundReachesTheSinkAsTheFileHoldsIt_data()
{
    QTest::addColumn<StudioTone>("tone");
    QTest::addColumn<bool>("wav");
    QTest::addColumn<QByteArray>("sink");
    QTest::addColumn<QByteArray>("sampleFormat"); // parec's name, then GStreamer's
    QTest::addColumn<QByteArray>("rawFormat");
    QTest::addColumn<QByteArray>("channelMap");
    QTest::addColumn<QByteArray>("streamSpec");

    StudioTone tone;
    tone.milliseconds = 1500;
    tone.bits = 24;
    tone.rate = 48000;
    tone.amplitude = 0.5;
    tone.hz = {1000, 1500};
    QTest::newRow("48 kHz 24-bit flac, float sink")
        << tone << false << QByteArray("rate=48000 format=float32le channels=2")
        << QByteArray("float32le") << QByteArray("F32LE") << QByteArray(kStereo)
        << QByteArray("float32le 2ch 48000Hz");
    tone.rate = 96000;
    QTest::newRow("96 kHz 24-bit flac, float sink")
        << tone << false << QByteArray("rate=96000 format=float32le channels=2")
        << QByteArray("float32le") << QByteArray("F32LE") << QByteArray(kStereo)
        << QByteArray("float32le 2ch 96000Hz");
    tone.rate = 48000;
    tone.hz = {500, 700, 1100, 1300, 1700, 1900};
    QTest::newRow("5.1 48 kHz 24-bit flac, 5.1 sink")
        << tone << false
        << QByteArray("rate=48000 format=float32le channels=6 channel_map=") + kSurround
        << QByteArray("float32le") << QByteArray("F32LE") << QByteArray(kSurround)
        << QByteArray("float32le 6ch 48000Hz");
    tone.rate = 44100;
    tone.hz = {1000, 1500};
    QTest::newRow("44.1 kHz 16-bit wav, 16-bit sink")
        << tone << true << QByteArray("rate=44100 format=s16le channels=2") << QByteArray("s16le")
        << QByteArray("S16LE") << QByteArray(kStereo) << QByteArray("float32le 2ch 44100Hz");
}

void TestOutputFormat::soundReachesTheSinkAsTheFileHoldsIt()
{
    QFETCH(StudioTone, tone);
    QFETCH(bool, wav);
    QFETCH(QByteArray, sink);
    QFETCH(QByteArray, sampleFormat);
    QFETCH(QByteArray, rawFormat);
    QFETCH(QByteArray, channelMap);
    QFETCH(QByteArray, streamSpec);
    MAKE_FIXTURE(path, wav ? makeStudioWav(m_dir.path(), "tone.wav", tone)
                           : makeStudioFlac(m_dir.path(), "tone.flac", tone));
    PrivateSoundServer server(sink);
    if (!server.isRunning())
        QSKIP(qPrintable(QStringLiteral("no private sound server: %1").arg(server.failure())));
    qputenv("PULSE_SERVER", server.address());

    GstMediaDevice device;
    device.setOpeningVolume(1000);
    QByteArrayList specs;
    QByteArrayList maps;
    const QByteArray recording = server.record(sampleFormat, tone.rate, channelMap, [&] {
        device.setFileName(path);
        device.open();
        device.play();
        // pulsesink asks the server what it takes through a stream of its own first.
        (void)QTest::qWaitFor(
            [&] { return (specs = server.streamSampleSpecs()) == QByteArrayList{streamSpec}; },
            5000);
        maps = server.streamChannelMaps();
        QVERIFY(QTest::qWaitFor([&] { return device.position() >= device.trackLength(); }, 15000));
        QTest::qWait(500);
    });
    QCOMPARE(specs, QByteArrayList{streamSpec});
    QCOMPARE(maps, QByteArrayList{channelMap});

    const QByteArray reference = decoded(path, rawFormat);
    const qsizetype frameBytes = qsizetype(tone.hz.size()) * (rawFormat == "S16LE" ? 2 : 4);
    QVERIFY2(reference.size() >= qsizetype(tone.rate) * frameBytes,
             qPrintable(QString::number(reference.size())));
    // All but the first 0.1 s the search starts after, to the last frame.
    const qsizetype held = framesHeldExactly(recording, reference, frameBytes, tone.rate);
    const qsizetype wanted = reference.size() / frameBytes - tone.rate / 10;
    QVERIFY2(held >= wanted,
             qPrintable(QStringLiteral("%1 of %2 frames exact").arg(held).arg(wanted)));
}

// The stream follows the format of each picked track, and the pick is heard
// at once; a pick in the same format plays on the same stream.
void TestOutputFormat::pickInAnotherFormatOpensTheStreamInIt()
{
    StudioTone tone;
    tone.milliseconds = 4000;
    MAKE_FIXTURE(cd, makeStudioWav(m_dir.path(), "cd.wav", tone));
    tone.rate = 48000;
    tone.bits = 24;
    MAKE_FIXTURE(studio, makeStudioFlac(m_dir.path(), "studio.flac", tone));
    MAKE_FIXTURE(studioToo, makeStudioFlac(m_dir.path(), "studio-too.flac", tone));
    PrivateSoundServer server;
    if (!server.isRunning())
        QSKIP(qPrintable(QStringLiteral("no private sound server: %1").arg(server.failure())));
    qputenv("PULSE_SERVER", server.address());

    GstMediaDevice device;
    const auto pick = [&](const QByteArray &path) {
        device.setFileName(path);
        device.open();
        device.play();
        QVERIFY(QTest::qWaitFor([&] { return device.position() >= 300; }, 5000));
    };
    pick(cd);
    QCOMPARE(server.streamSampleSpecs(), QByteArrayList{"float32le 2ch 44100Hz"});
    // The null sink, which nobody records, has woken from its long block.
    QVERIFY(QTest::qWaitFor([&] { return device.position() >= 2500; }, 10000));
    QElapsedTimer sincePick;
    sincePick.start();
    pick(studio);
    // The new stream does not wait for a block of the sink's to end: a second
    // of the track is heard in a second and a little more.
    QVERIFY(QTest::qWaitFor([&] { return device.position() >= 1000; }, 5000));
    QVERIFY2(sincePick.elapsed() - 1000 <= 250,
             qPrintable(QStringLiteral("%1 ms late").arg(sincePick.elapsed() - 1000)));
    QTRY_COMPARE_WITH_TIMEOUT(server.streamSampleSpecs(), QByteArrayList{"float32le 2ch 48000Hz"},
                              3000);
    const QList<int> ids = server.streamIds();
    pick(studioToo);
    QCOMPARE(server.streamIds(), ids);
}

// The first track opens the stream at 44.1 kHz; the one queued behind it, at
// 48 kHz, is resampled to it on the way: one stream, and the sound runs from
// the first track into the second with no silence between them (the first
// ends on a whole period, the second begins at 0: one quiet frame at most).
void TestOutputFormat::queuedTrackInAnotherFormatJoinsOnTheOpenStream()
{
    StudioTone tone;
    tone.milliseconds = 1000;
    tone.amplitude = 0.3;
    tone.hz = {440, 440};
    MAKE_FIXTURE(first, makeStudioFlac(m_dir.path(), "first.flac", tone));
    tone.rate = 48000;
    tone.bits = 24;
    tone.hz = {660, 660};
    MAKE_FIXTURE(second, makeStudioFlac(m_dir.path(), "second.flac", tone));
    PrivateSoundServer server("rate=44100 format=float32le channels=2");
    if (!server.isRunning())
        QSKIP(qPrintable(QStringLiteral("no private sound server: %1").arg(server.failure())));
    qputenv("PULSE_SERVER", server.address());

    GstMediaDevice device;
    device.setOpeningVolume(1000);
    int asked = 0;
    device.setNextFileSource([&] { return ++asked == 1 ? second : QByteArray(); });
    QByteArrayList specs;
    QList<int> firstIds;
    const QByteArray recording = server.record("float32le", 44100, kStereo, [&] {
        device.setFileName(first);
        device.open();
        device.play();
        // pulsesink asks the server what it takes through a stream of its own first.
        QVERIFY(QTest::qWaitFor(
            [&] { return server.streamSampleSpecs() == QByteArrayList{"float32le 2ch 44100Hz"}; },
            5000));
        firstIds = server.streamIds();
        QVERIFY(QTest::qWaitFor([&] { return device.takeQueuedStart(); }, 5000));
        specs = server.streamSampleSpecs();
        QCOMPARE(server.streamIds(), firstIds);
        QVERIFY(QTest::qWaitFor([&] { return device.position() >= device.trackLength(); }, 5000));
        QTest::qWait(500);
    });
    QVERIFY(asked >= 1);
    QCOMPARE(specs, QByteArrayList{"float32le 2ch 44100Hz"});

    const auto *samples = reinterpret_cast<const float *>(recording.constData());
    const qsizetype frames = recording.size() / qsizetype(2 * sizeof(float));
    qsizetype firstSound = -1;
    qsizetype lastSound = -1;
    // The second track's first sample is 0, as the first's would be.
    qsizetype longestQuiet = 0;
    for (qsizetype i = 0; i < frames; ++i) {
        // A sine of 0.3 passes below this only at its zero crossings, for a frame.
        if (std::fabs(samples[2 * i]) < 0.004f)
            continue;
        if (lastSound >= 0)
            longestQuiet = std::max(longestQuiet, i - lastSound - 1);
        if (firstSound < 0)
            firstSound = i;
        lastSound = i;
    }
    QVERIFY2(longestQuiet <= 1, qPrintable(QStringLiteral("%1 quiet frames").arg(longestQuiet)));
    // Each at its own pitch: the second, resampled, neither slowed nor sped.
    const auto risesIn = [&](qsizetype from) {
        int rises = 0;
        for (qsizetype i = from; i + 1 < std::min(frames, from + 22050); ++i)
            rises += samples[2 * i] <= 0.0f && samples[2 * (i + 1)] > 0.0f ? 1 : 0;
        return rises;
    };
    QVERIFY2(lastSound - firstSound > 44100 + 22050,
             qPrintable(QStringLiteral("%1 frames").arg(lastSound - firstSound)));
    // Half a second of each: 220 periods of 440 Hz, 330 of 660 Hz.
    QVERIFY2(std::abs(risesIn(firstSound + 11025) - 220) <= 1,
             qPrintable(QString::number(risesIn(firstSound + 11025))));
    QVERIFY2(std::abs(risesIn(firstSound + 44100 + 2205) - 330) <= 1,
             qPrintable(QString::number(risesIn(firstSound + 44100 + 2205))));
}

QTEST_GUILESS_MAIN(TestOutputFormat)
#include "tst_outputformat.moc"
