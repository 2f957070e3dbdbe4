// A Next soon after the first Play, on a private PulseAudio whose null sink
// nobody records: the null sink sleeps in a long block right after the
// server starts, and the server's clock runs on meanwhile while the first
// track waits. The track switched to is heard at once all the same, as a
// recorder that starts listening only after the Next (so that it leaves the
// sink as it was until then) tells from the loudness of a rising tone.
#include "heardposition.h"
#include "playback/gstmediadevice.h"
#include "privatesoundserver.h"
#include "rampedtone.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

using Clock = HeardPosition::Clock;

// Listening starts after the Next, the monitor's first blocks may come
// whole, and once in a while the sink's first block has not ended yet (up to
// 200 ms here); a Next heard late came about 1.5 s late.
constexpr double kHeardWithinMs = 300;

double msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

} // namespace

class TestEarlyNext : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void nextSoonAfterTheFirstPlayIsHeardAtOnce_data();
    void nextSoonAfterTheFirstPlayIsHeardAtOnce();

private:
    QTemporaryDir m_dir;
    QByteArray m_first;
    QByteArray m_next;
};

void TestEarlyNext::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_first = RampedTone::write(m_dir.path(), "first.wav", 5000);
    m_next = RampedTone::write(m_dir.path(), "next.wav", 5000);
    QVERIFY(!m_first.isEmpty() && !m_next.isEmpty());
}

void TestEarlyNext::cleanup()
{
    qunsetenv("PULSE_SERVER");
}

// A fresh server each time: the fault came with the server's first seconds,
// most times but not every time.
void TestEarlyNext::nextSoonAfterTheFirstPlayIsHeardAtOnce_data()
{
    QTest::addColumn<int>("playedMs");
    QTest::newRow("Next 1.5 s after Play") << 1500;
    QTest::newRow("Next 1.5 s after Play, again") << 1500;
    QTest::newRow("Next 1.7 s after Play") << 1700;
}

void TestEarlyNext::nextSoonAfterTheFirstPlayIsHeardAtOnce()
{
    QFETCH(int, playedMs);
    PrivateSoundServer server;
    if (!server.isRunning())
        QSKIP(qPrintable(QStringLiteral("no private sound server: %1").arg(server.failure())));
    qputenv("PULSE_SERVER", server.address());

    GstMediaDevice device;
    device.setFileName(m_first);
    device.open();
    device.play();
    QTest::qWait(playedMs);
    device.setFileName(m_next);
    device.open();
    device.play();
    const Clock::time_point nextAt = Clock::now();
    HeardPosition heard(server.address(), "null");
    QVERIFY2(heard.isListening(), qPrintable(heard.failure()));
    // When the sound heard stood at the next track's start, by where it
    // stands now.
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
    const double late = msBetween(nextAt, *startHeardAt);
    qInfo("the next track was heard %.1f ms after the Next", late);
    QVERIFY2(late <= kHeardWithinMs,
             qPrintable(QStringLiteral("the next track was heard %1 ms late").arg(late)));
}

QTEST_GUILESS_MAIN(TestEarlyNext)
#include "tst_earlynext.moc"
