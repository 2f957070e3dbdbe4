// Tracks are levelled by the ReplayGain of their tags, as the listener hears
// them: the peak of what the device's sink played (a fakesink listened to,
// float samples) against the tone's own, for the track's gain, the album's,
// a gain the peak tag holds back from passing full scale, files without
// tags, levelling switched off, the volume on top, and a file queued behind
// another, which is levelled by its own tags only.
#include "mediafixtures.h"
#include "playback/gstmediadevice.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <QTemporaryDir>
#include <QTest>
#include <vector>

// Plays one-second FLAC tones through GstMediaDevice and compares the loudest sample reaching the
// sink with an expected peak, within 0.001. A listener attached before open() copies the first
// channel into Heard while the device plays. The tests wait for position() to reach trackLength(),
// check that enough samples arrived, and then read peaks by time. Data rows give the tags and the
// expected level.
Q_DECLARE_METATYPE(MediaDevice::ReplayGain)

namespace {

// The conversion to F32LE lets the samples be read as floats, and sync=false takes them without
// waiting for the clock. The caps leave the rate open.
constexpr char kSink[] = "audioconvert ! audio/x-raw,format=F32LE ! fakesink sync=false";
// Turns seconds into sample indexes, so it has to equal the rate of the tones, which toneOf()
// leaves at StudioTone's default.
constexpr int kRate = 44100;

// What the sink played, first channel.
class Heard {
public:
    void listenTo(GstMediaDevice &device)
    {
        device.listenToSink([this](const GstMediaDevice::SinkBlock &block) {
            const std::lock_guard lock(m_mutex);
            // Samples are interleaved, so stepping by the channel count keeps one per frame: of L0
            // R0 L1 R1, indexes 0 and 2 stay. That makes an index in m_samples a position in time.
            for (size_t i = 0; i < block.samples.size(); i += size_t(block.channels))
                m_samples.push_back(block.samples[i]);
        });
    }
    size_t size()
    {
        const std::lock_guard lock(m_mutex);
        return m_samples.size();
    }
    // The peak from `from` to `to` seconds.
    double peak(double from, double to)
    {
        const std::lock_guard lock(m_mutex);
        // Both ends are clamped to what was heard, so a range past the end is empty and gives a
        // peak of 0. From 0.1 s the first index is 4410.
        const size_t first = std::min(m_samples.size(), size_t(from * kRate));
        const size_t last = std::min(m_samples.size(), size_t(to * kRate));
        double peak = 0;
        for (size_t i = first; i < last; ++i)
            peak = std::max(peak, double(std::fabs(m_samples[i])));
        return peak;
    }

private:
    // Guards m_samples, which the listener fills while the test may be reading.
    std::mutex m_mutex;
    std::vector<float> m_samples;
};

StudioTone toneOf(double amplitude, const QByteArrayList &tags)
{
    StudioTone tone;
    tone.amplitude = amplitude;
    // At 44100 Hz a period of 441 Hz is exactly 100 samples, so any window of a full period shows
    // the same peak.
    tone.hz = {441, 441};
    tone.milliseconds = 1000;
    tone.tags = tags;
    return tone;
}

} // namespace

class TestReplayGain : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void levelsByTheTags_data();
    void levelsByTheTags();
    void queuedFileIsLevelledByItsOwnTags_data();
    void queuedFileIsLevelledByItsOwnTags();

private:
    QTemporaryDir m_dir;
};

void TestReplayGain::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TestReplayGain::levelsByTheTags_data()
{
    QTest::addColumn<MediaDevice::ReplayGain>("mode");
    QTest::addColumn<double>("amplitude");
    QTest::addColumn<QByteArrayList>("tags");
    QTest::addColumn<int>("volume");
    QTest::addColumn<double>("heard");

    using Mode = MediaDevice::ReplayGain;
    // The two gains differ so that the level tells which was used. A peak of 0.25 would allow a
    // gain of 4, so it holds nothing back here.
    const QByteArrayList both{"REPLAYGAIN_TRACK_GAIN=-6.00 dB", "REPLAYGAIN_TRACK_PEAK=0.25",
                              "REPLAYGAIN_ALBUM_GAIN=-3.00 dB", "REPLAYGAIN_ALBUM_PEAK=0.25"};
    const QByteArrayList trackOnly{"REPLAYGAIN_TRACK_GAIN=-6.00 dB", "REPLAYGAIN_TRACK_PEAK=0.25"};
    // 0.25 at -6 dB is 0.1253, at -3 dB 0.1770.
    QTest::newRow("track gain") << Mode::Track << 0.25 << both << 1000 << 0.1253;
    QTest::newRow("album gain") << Mode::Album << 0.25 << both << 1000 << 0.1770;
    QTest::newRow("album, no album gain: the track's")
        << Mode::Album << 0.25 << trackOnly << 1000 << 0.1253;
    QTest::newRow("no tags") << Mode::Track << 0.25 << QByteArrayList{} << 1000 << 0.25;
    QTest::newRow("off") << Mode::Off << 0.25 << both << 1000 << 0.25;
    // +12 dB would take 0.5 to 1.99; the peak of 0.5 allows twice, no more.
    QTest::newRow("gain held back by the peak")
        << Mode::Track << 0.5
        << QByteArrayList{"REPLAYGAIN_TRACK_GAIN=+12.00 dB", "REPLAYGAIN_TRACK_PEAK=0.5"} << 1000
        << 1.0;
    // Half of the full volume of 1000 halves the levelled peak: 0.1253 / 2 is about 0.0626.
    QTest::newRow("volume on top") << Mode::Track << 0.25 << both << 500 << 0.0626;
}

void TestReplayGain::levelsByTheTags()
{
    QFETCH(MediaDevice::ReplayGain, mode);
    QFETCH(double, amplitude);
    QFETCH(QByteArrayList, tags);
    QFETCH(int, volume);
    QFETCH(double, heard);
    MAKE_FIXTURE(path, makeStudioFlac(m_dir.path(), "tone.flac", toneOf(amplitude, tags)));

    GstMediaDevice device(kSink);
    Heard played;
    played.listenTo(device);
    device.setReplayGain(mode);
    device.setOpeningVolume(volume);
    device.setFileName(path);
    device.open();
    device.play();
    QVERIFY(QTest::qWaitFor([&] { return device.position() >= device.trackLength(); }, 10000));
    // At least 39690 of the 44100 samples must have arrived, so a peak is not judged on a cut-off
    // track.
    QVERIFY2(played.size() >= size_t(kRate * 9 / 10), qPrintable(QString::number(played.size())));
    // The window starts at the first sample, so even a brief unlevelled start at 0.25 would fail a
    // row expecting 0.1253.
    const double peak = played.peak(0.0, 1.0);
    QVERIFY2(std::fabs(peak - heard) <= 0.001, qPrintable(QStringLiteral("peak %1").arg(peak)));
}

void TestReplayGain::queuedFileIsLevelledByItsOwnTags_data()
{
    QTest::addColumn<QByteArrayList>("firstTags");
    QTest::addColumn<QByteArrayList>("secondTags");
    QTest::addColumn<double>("secondHeard");
    const QByteArrayList tagged{"REPLAYGAIN_TRACK_GAIN=-6.00 dB", "REPLAYGAIN_TRACK_PEAK=0.25"};
    QTest::newRow("tagged, then untagged") << tagged << QByteArrayList{} << 0.25;
    QTest::newRow("untagged, then tagged") << QByteArrayList{} << tagged << 0.1253;
}

void TestReplayGain::queuedFileIsLevelledByItsOwnTags()
{
    QFETCH(QByteArrayList, firstTags);
    QFETCH(QByteArrayList, secondTags);
    QFETCH(double, secondHeard);
    MAKE_FIXTURE(first, makeStudioFlac(m_dir.path(), "first.flac", toneOf(0.25, firstTags)));
    MAKE_FIXTURE(second, makeStudioFlac(m_dir.path(), "second.flac", toneOf(0.25, secondTags)));

    GstMediaDevice device(kSink);
    Heard played;
    played.listenTo(device);
    // The replay gain mode is left as the device starts with it, so the 0.1253 expected of tagged
    // files also depends on that default.
    device.setOpeningVolume(1000);
    int asked = 0;
    // Gives the second file once, then an empty name, so nothing is queued behind it.
    device.setNextFileSource([&] { return ++asked == 1 ? second : QByteArray(); });
    device.setFileName(first);
    device.open();
    device.play();
    // The switch to the second file is awaited first, since the end of the first could otherwise
    // satisfy the position check below.
    QVERIFY(QTest::qWaitFor([&] { return device.takeQueuedStart(); }, 10000));
    QVERIFY(QTest::qWaitFor([&] { return device.position() >= device.trackLength(); }, 10000));
    QVERIFY2(played.size() >= size_t(kRate * 19 / 10), qPrintable(QString::number(played.size())));
    // The files meet at about 1.0 s. Leaving out 0.1 s on both sides keeps the first file's level
    // out of the second's window, and the reverse.
    const double firstPeak = played.peak(0.1, 0.9);
    const double secondPeak = played.peak(1.1, 1.9);
    // One file of the pair is tagged in both rows, so an untagged second at 0.25 means a levelled
    // first at 0.1253. The exact comparison works because the row stores the same literal.
    const double firstHeard = secondHeard == 0.25 ? 0.1253 : 0.25;
    QVERIFY2(std::fabs(firstPeak - firstHeard) <= 0.001,
             qPrintable(QStringLiteral("first %1").arg(firstPeak)));
    QVERIFY2(std::fabs(secondPeak - secondHeard) <= 0.001,
             qPrintable(QStringLiteral("second %1").arg(secondPeak)));
}

QTEST_GUILESS_MAIN(TestReplayGain)
#include "tst_replaygain.moc"
