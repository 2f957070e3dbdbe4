/*
 * Reads raw samples that parec records from a sink's monitor and turns the loudness of the last
 * full period into a track position. The constructor starts parec, and its output signal drives
 * read(), which cuts the samples into periods and stamps each with the time its last sample
 * arrived. nowMs() adds the time passed since that stamp. Nothing moves unless the event loop
 * runs.
 */
#include "heardposition.h"

#include "rampedtone.h"

#include <cmath>
#include <QCoreApplication>
#include <QStringList>
#include <QTest>

namespace {

// Below about -30 dB of full scale a period counts as silence.
constexpr float kAudible = 0.03f;

double msBetween(HeardPosition::Clock::time_point from, HeardPosition::Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

} // namespace

HeardPosition::HeardPosition(const QByteArray &server, const QByteArray &sink)
{
    m_parec.start(QStringLiteral("parec"),
                  {QStringLiteral("--server=%1").arg(QString::fromLocal8Bit(server)),
                   QStringLiteral("--latency-msec=2"), QStringLiteral("-d"),
                   QString::fromLocal8Bit(sink) + QStringLiteral(".monitor"),
                   QStringLiteral("--format=float32le"),
                   QStringLiteral("--rate=%1").arg(RampedTone::kRate),
                   QStringLiteral("--channels=1"), QStringLiteral("--raw")});
    m_parec.waitForStarted(5000);
    QObject::connect(&m_parec, &QProcess::readyReadStandardOutput, [this] { read(); });
}

HeardPosition::~HeardPosition()
{
    m_parec.kill();
    m_parec.waitForFinished(2000);
}

void HeardPosition::read()
{
    m_pending += m_parec.readAllStandardOutput();
    const Clock::time_point arrived = Clock::now();
    const qsizetype count = m_pending.size() / qsizetype(sizeof(float));
    // A fiftieth of the rate is 20 ms of sound. One larger read sets the run back to 0, and
    // waitUntilSteady() wants 20 in a row.
    m_smallReads = count <= RampedTone::kRate / 50 ? m_smallReads + 1 : 0;
    const auto *samples = reinterpret_cast<const float *>(m_pending.constData());
    const auto frame = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(1.0 / RampedTone::kRate));
    for (qsizetype i = 0; i < count; ++i) {
        m_peak = std::max(m_peak, std::fabs(samples[i]));
        if (++m_periodFill < RampedTone::kPeriodFrames)
            continue;
        // The period's last sample played (count - 1 - i) frames before the read.
        const Clock::time_point at = arrived - (count - 1 - i) * frame;
        if (m_peak >= kAudible)
            m_lastSound = at;
        m_lastPeak = m_peak;
        m_lastPeriodAt = at;
        m_peak = 0;
        m_periodFill = 0;
    }
    // A read can end inside a float; its first bytes stay here and are completed by the next read.
    m_pending.remove(0, count * qsizetype(sizeof(float)));
}

bool HeardPosition::waitUntilSteady(int timeoutMs)
{
    return QTest::qWaitFor([this] { return m_smallReads >= 20; }, timeoutMs);
}

std::optional<double> HeardPosition::nowMs()
{
    // Lets read() take output that is already waiting, before the clock is read, so that the last
    // period is as fresh as possible.
    QCoreApplication::processEvents();
    const Clock::time_point now = Clock::now();
    if (m_lastPeak < kAudible || msBetween(m_lastPeriodAt, now) > 20)
        return std::nullopt;
    // The period's peak lies, on average, half a period before its end.
    const double periodMs = 1000.0 * RampedTone::kPeriodFrames / RampedTone::kRate;
    return RampedTone::positionOfPeak(m_lastPeak) + msBetween(m_lastPeriodAt, now) + periodMs / 2;
}
