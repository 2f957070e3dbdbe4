// What the device hands its sink when picks, seeks, a Stop and decoder
// errors meet the bridge between the decoder and the one output: a tone whose
// loudness tells the position is played into a clock-synchronised fakesink,
// and the sound it is handed shows which point of the track was played, when.
#include "core/apperror.h"
#include "playback/gstmediadevice.h"
#include "rampedtone.h"
#include "soundtimeline.h"

#include <chrono>
#include <cmath>
#include <mutex>
#include <optional>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const QByteArray kSink = "audioconvert ! audio/x-raw,format=F32LE ! fakesink sync=true";

// The point of the tone each period the sink was handed stands for, with
// when a sound device would have played it; fed from the sink's streaming
// thread.
class PlayedPoints {
public:
    struct Point {
        Clock::time_point at;
        double ms = 0;
    };

    void add(const GstMediaDevice::SinkBlock &block)
    {
        const std::lock_guard lock(m_mutex);
        for (size_t i = 0; i < block.samples.size(); i += size_t(block.channels)) {
            m_peak = std::max(m_peak, std::fabs(block.samples[i]));
            if (++m_fill < RampedTone::kPeriodFrames)
                continue;
            // The period's last frame plays this long after the block's first.
            const auto offset = std::chrono::duration_cast<Clock::duration>(
                std::chrono::duration<double>(double(i / size_t(block.channels)) / block.rate));
            if (m_peak >= 0.03f)
                m_points.push_back(
                    {SoundTimeline::heardAt(block) + offset, RampedTone::positionOfPeak(m_peak)});
            m_peak = 0;
            m_fill = 0;
        }
    }
    std::vector<Point> points() const
    {
        const std::lock_guard lock(m_mutex);
        return m_points;
    }
    // The points handed over since `since`.
    std::vector<Point> pointsSince(Clock::time_point since) const
    {
        std::vector<Point> after;
        for (const Point &point : points()) {
            if (point.at >= since)
                after.push_back(point);
        }
        return after;
    }
    std::optional<Clock::time_point> lastSound() const
    {
        const std::lock_guard lock(m_mutex);
        if (m_points.empty())
            return std::nullopt;
        return m_points.back().at;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Point> m_points;
    float m_peak = 0;
    int m_fill = 0;
};

double msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The first place where the points do not go on from the one before by a
// period: sound handed over twice, or skipped. -1 when they always do.
qsizetype firstBreak(const std::vector<PlayedPoints::Point> &points)
{
    const double periodMs = 1000.0 * RampedTone::kPeriodFrames / RampedTone::kRate;
    for (size_t i = 1; i < points.size(); ++i) {
        if (qAbs(points[i].ms - points[i - 1].ms - periodMs) > 5)
            return qsizetype(i);
    }
    return -1;
}

} // namespace

class TestBridgeFaults : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void pickThenSeekPlaysOnFromThePoint();
    void seekPlaysItsPointAtOnce();
    void decoderErrorIsToldOnceItsSoundHasPlayed();
    void decoderErrorIsToldAfterStopAndPlay();

private:
    // A device on kSink at full volume whose sink feeds `points`.
    std::unique_ptr<GstMediaDevice> makeDevice(PlayedPoints &points,
                                               const GstMediaDevice::Faults &faults = {});

    QTemporaryDir m_dir;
    QByteArray m_first;
    QByteArray m_second;
};

void TestBridgeFaults::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_first = RampedTone::write(m_dir.path(), "first.wav", 8000);
    m_second = RampedTone::write(m_dir.path(), "second.wav", 8000);
    QVERIFY(!m_first.isEmpty() && !m_second.isEmpty());
}

std::unique_ptr<GstMediaDevice> TestBridgeFaults::makeDevice(PlayedPoints &points,
                                                             const GstMediaDevice::Faults &faults)
{
    auto device = std::make_unique<GstMediaDevice>(kSink);
    device->listenToSink([&points](const GstMediaDevice::SinkBlock &block) { points.add(block); });
    device->setFaults(faults);
    device->setOpeningVolume(1000);
    return device;
}

// A pick, and a seek in it before the output was flushed for the pick (the
// flush waits, briefly, for the playbin let go, which takes its time here):
// the flush the pick asked for must not let the decoder feed, or the point
// sought is fed before the seek's flush, which throws away what the output
// holds, and the sound goes on after it from further on.
void TestBridgeFaults::pickThenSeekPlaysOnFromThePoint()
{
    PlayedPoints points;
    GstMediaDevice::Faults faults;
    faults.beforeTeardown = [] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); };
    const auto device = makeDevice(points, faults);
    device->setFileName(m_first);
    device->open();
    device->play();
    QTest::qWait(1000);

    const Clock::time_point picked = Clock::now();
    device->setFileName(m_second);
    device->open();
    device->play();
    device->setPosition(4000);
    device->play();
    QTest::qWait(1000);

    std::vector<PlayedPoints::Point> heard = points.pointsSince(picked);
    // What the output still held of the first track may play before its flush.
    while (!heard.empty() && heard.front().ms < 3990)
        heard.erase(heard.begin());
    QVERIFY(!heard.empty());
    QVERIFY2(qAbs(heard.front().ms - 4000) <= 15, qPrintable(QString::number(heard.front().ms)));
    const qsizetype at = firstBreak(heard);
    QVERIFY2(at < 0, qPrintable(QStringLiteral("%1 ms, then %2 ms")
                                    .arg(heard[size_t(std::max<qsizetype>(at, 1)) - 1].ms)
                                    .arg(heard[size_t(std::max<qsizetype>(at, 0))].ms)));
    QCOMPARE(device->takeStreamError(), QString());
}

// After a seek the output's time starts again at 0: the point sought plays
// at once, and on from there in time.
void TestBridgeFaults::seekPlaysItsPointAtOnce()
{
    PlayedPoints points;
    const auto device = makeDevice(points);
    device->setFileName(m_first);
    device->open();
    device->play();
    QTest::qWait(1500);

    const Clock::time_point sought = Clock::now();
    device->setPosition(5000);
    device->play();
    QTest::qWait(1000);

    std::vector<PlayedPoints::Point> heard = points.pointsSince(sought);
    while (!heard.empty() && heard.front().ms < 4990)
        heard.erase(heard.begin());
    QVERIFY(!heard.empty());
    const double lateMs = msBetween(sought, heard.front().at);
    QVERIFY2(lateMs <= 200, qPrintable(QStringLiteral("%1 ms after the seek").arg(lateMs)));
    QVERIFY2(qAbs(heard.front().ms - 5000) <= 15, qPrintable(QString::number(heard.front().ms)));
    const double ranMs = heard.back().ms - heard.front().ms;
    const double tookMs = msBetween(heard.front().at, heard.back().at);
    QVERIFY2(qAbs(ranMs - tookMs) <= 60,
             qPrintable(QStringLiteral("%1 ms of sound in %2 ms").arg(ranMs).arg(tookMs)));
    QCOMPARE(firstBreak(heard), qsizetype(-1));
}

// The decoder fails part way (an element after it stops the stream): what it
// handed over before plays to its end, and only then is the error told, once.
void TestBridgeFaults::decoderErrorIsToldOnceItsSoundHasPlayed()
{
    PlayedPoints points;
    GstMediaDevice::Faults faults;
    faults.decoderElements = "identity error-after=40";
    const auto device = makeDevice(points, faults);
    device->setFileName(m_first);
    device->open();
    device->play();
    QString error;
    QElapsedTimer timer;
    timer.start();
    while (error.isEmpty() && !timer.hasExpired(5000)) {
        QTest::qWait(5);
        error = device->takeStreamError();
    }
    const Clock::time_point told = Clock::now();
    QVERIFY2(!error.isEmpty(), "the error was never told");
    const std::optional<Clock::time_point> last = points.lastSound();
    QVERIFY(last);
    const double soundAfterMs = msBetween(told, *last);
    QVERIFY2(
        soundAfterMs <= 10,
        qPrintable(
            QStringLiteral("sound was played %1 ms after the error was told").arg(soundAfterMs)));
    QVERIFY2(-soundAfterMs <= 300,
             qPrintable(QStringLiteral("told %1 ms after the sound ended").arg(-soundAfterMs)));
    QTest::qWait(300);
    QCOMPARE(device->takeStreamError(), QString());
}

// Stopped after the decoder failed, before its last sound was heard: Play
// plays on from where it stopped, and the error is told when the sound
// comes to it again.
void TestBridgeFaults::decoderErrorIsToldAfterStopAndPlay()
{
    PlayedPoints points;
    GstMediaDevice::Faults faults;
    faults.decoderElements = "identity error-after=40";
    const auto device = makeDevice(points, faults);
    device->setFileName(m_first);
    device->open();
    device->play();
    // The decoder meets the error after 40 blocks, whose sound ends at
    // about 1550 ms, and runs ahead of the sound by the output's queue (some
    // 150 ms): at 1480 ms it has met the error, and the sound has not.
    QTRY_VERIFY_WITH_TIMEOUT(device->position() >= 1480, 5000);
    device->stop();
    const int stoppedAt = device->position();
    QCOMPARE(device->takeStreamError(), QString());

    const Clock::time_point replayed = Clock::now();
    device->play();
    QString error;
    QElapsedTimer timer;
    timer.start();
    while (error.isEmpty() && !timer.hasExpired(5000)) {
        QTest::qWait(5);
        error = device->takeStreamError();
    }
    const Clock::time_point told = Clock::now();
    QVERIFY2(!error.isEmpty(), "the error was never told");
    const std::vector<PlayedPoints::Point> heard = points.pointsSince(replayed);
    QVERIFY2(!heard.empty(), "nothing played after the Play");
    QVERIFY2(qAbs(heard.front().ms - stoppedAt) <= 60,
             qPrintable(QStringLiteral("stopped at %1 ms, went on at %2 ms")
                            .arg(stoppedAt)
                            .arg(heard.front().ms)));
    QVERIFY2(msBetween(told, heard.back().at) <= 10, "sound played after the error was told");
}

QTEST_GUILESS_MAIN(TestBridgeFaults)

#include "tst_bridgefaults.moc"
