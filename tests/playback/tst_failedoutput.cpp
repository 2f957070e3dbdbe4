// A sound output that fails while a track plays into a real sound server (a
// private PulseAudio with a null sink): it lets go of the server at its
// error, and the output a later Play makes connects only once it has, so
// that it never joins the dead connection.
#include "core/apperror.h"
#include "playback/devicetexts.h"
#include "playback/gstmediadevice.h"
#include "privateservercase.h"

#include <atomic>
#include <memory>
#include <optional>
#include <QElapsedTimer>
#include <QTest>
#include <thread>

namespace {

// Takes the device's stream errors until one comes or timeoutMs pass.
QString waitForStreamError(GstMediaDevice &device, int timeoutMs)
{
    QString error;
    QElapsedTimer timer;
    timer.start();
    while (error.isEmpty() && !timer.hasExpired(timeoutMs)) {
        QTest::qWait(10);
        error = device.takeStreamError();
    }
    return error;
}

// Holds each failed output back from NULL for `ms` once armed, as a sink
// slow to close would.
struct SlowTeardown {
    std::shared_ptr<std::atomic<int>> ms = std::make_shared<std::atomic<int>>(0);
    GstMediaDevice::Faults faults() const
    {
        GstMediaDevice::Faults faults;
        faults.beforeTeardown = [ms = ms] {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms->load()));
        };
        return faults;
    }
};

} // namespace

class TestFailedOutput : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void failedOutputLeavesTheServerAtItsError();
    void playAfterTheServerIsBackWaitsForTheFailedOutput();
    void playFailsWhileTheFailedOutputHoldsOn();

private:
    std::optional<PrivateServerCase> m_case;
};

void TestFailedOutput::initTestCase()
{
    m_case.emplace(30000);
    QVERIFY2(m_case->toneFailure().isEmpty(), qPrintable(m_case->toneFailure()));
    if (!m_case->serverFailure().isEmpty())
        QSKIP(qPrintable(m_case->serverFailure()));
}

void TestFailedOutput::cleanupTestCase()
{
    m_case.reset();
}

// An element before the sink stops the stream while the server lives: the
// output's stream leaves the server while the error is shown, and stays
// away until the next Play.
void TestFailedOutput::failedOutputLeavesTheServerAtItsError()
{
    GstMediaDevice device("identity error-after=30 ! pulsesink");
    device.setFileName(m_case->tone());
    device.open();
    device.play();
    QTRY_COMPARE_WITH_TIMEOUT(m_case->server().playingStreams(), 1, 5000);
    QVERIFY(!waitForStreamError(device, 5000).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(m_case->server().playingStreams(), 0, 1000);
    // The end of its stream, which follows the error, brings it back to none.
    QTest::qWait(500);
    device.takeStreamError();
    QCOMPARE(m_case->server().playingStreams(), 0);
}

// The server dies and is back at once; Play comes while the failed output
// is still on its way to NULL (held 400 ms): the new output connects after
// it, to the new server, and plays.
void TestFailedOutput::playAfterTheServerIsBackWaitsForTheFailedOutput()
{
    const auto restartServer = m_case->restartServerIfGone();
    SlowTeardown slow;
    GstMediaDevice device;
    device.setFaults(slow.faults());
    device.setFileName(m_case->tone());
    device.open();
    device.play();
    QTRY_COMPARE_WITH_TIMEOUT(m_case->server().playingStreams(), 1, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(device.position() >= 500, 5000);

    slow.ms->store(400);
    m_case->server().kill();
    m_case->server().restart();
    QVERIFY(m_case->server().isRunning());
    QVERIFY(!waitForStreamError(device, 5000).isEmpty());
    // As the window starts the entry again.
    device.open();
    device.play();
    QTRY_VERIFY2_WITH_TIMEOUT(device.position() >= 500,
                              qPrintable(QString::number(device.position())), 5000);
    QCOMPARE(device.takeStreamError(), QString());
    QCOMPARE(m_case->server().playingStreams(), 1);
}

// The failed output stays on its way to NULL longer than a command may take:
// Play says so within the bound instead of connecting beside it, and the
// Play after it has let go plays.
void TestFailedOutput::playFailsWhileTheFailedOutputHoldsOn()
{
    const auto restartServer = m_case->restartServerIfGone();
    SlowTeardown slow;
    GstMediaDevice::Bounds bounds;
    bounds.command = std::chrono::milliseconds(500);
    GstMediaDevice device({}, bounds);
    device.setFaults(slow.faults());
    device.setFileName(m_case->tone());
    device.open();
    device.play();
    QTRY_COMPARE_WITH_TIMEOUT(m_case->server().playingStreams(), 1, 5000);

    slow.ms->store(1500);
    m_case->server().kill();
    m_case->server().restart();
    QVERIFY(m_case->server().isRunning());
    QVERIFY(!waitForStreamError(device, 5000).isEmpty());
    QElapsedTimer timer;
    timer.start();
    QString failure;
    try {
        device.open();
        device.play();
    } catch (const EMCIDeviceError &error) {
        failure = error.text();
    }
    QVERIFY2(timer.elapsed() <= 1000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY2(failure.contains(DeviceTexts::notAnswering(bounds.command)), qPrintable(failure));

    slow.ms->store(0);
    QTest::qWait(1500);
    device.open();
    device.play();
    QTRY_VERIFY2_WITH_TIMEOUT(device.position() >= 500,
                              qPrintable(QString::number(device.position())), 5000);
    QCOMPARE(m_case->server().playingStreams(), 1);
}

QTEST_GUILESS_MAIN(TestFailedOutput)

#include "tst_failedoutput.moc"
