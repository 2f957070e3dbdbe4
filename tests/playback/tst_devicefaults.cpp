// The media device when what it stands on fails: a pipeline that cannot be
// built again, a sound output whose state changes never return, a disk that
// is slow to give the queued file. Every failure leaves a device that the
// next open() can use, and the caller's thread never waits past its bound.

#include "core/apperror.h"
#include "mediafixtures.h"
#include "playback/gstmediadevice.h"

#include <atomic>
#include <future>
#include <memory>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <thread>

using namespace std::chrono_literals;

namespace {

const QByteArray kSink = "fakesink sync=true";

// A call on another thread that blocks until the test lets it go, or gives
// up after a long while: a caller that waited for it would only go on once it
// gave up, which the call remembers.
class Blocker {
public:
    void block()
    {
        m_entered = true;
        if (m_released.wait_for(20s) != std::future_status::ready)
            m_gaveUp = true;
    }
    void release() { m_release.set_value(); }
    bool entered() const { return m_entered; }
    bool gaveUp() const { return m_gaveUp; }

private:
    std::promise<void> m_release;
    std::shared_future<void> m_released = m_release.get_future().share();
    std::atomic<bool> m_entered = false;
    std::atomic<bool> m_gaveUp = false;
};

QString openError(GstMediaDevice &device)
{
    try {
        device.open();
    } catch (const EMCIDeviceError &error) {
        return error.text();
    }
    return {};
}

} // namespace

class TestDeviceFaults : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void failedRebuildLeavesTheDeviceUsable();
    void abandonedPipelinesAreCapped();
    void trackChangesLeaveTheClosingToAWorker();
    void queuedFileIsReadWithoutTheLock();
    void destroyingDoesNotWaitForTheOutput();
    void soundAfterAFailedOutputGoesToTheNextOne();

private:
    QTemporaryDir m_dir;
    QByteArray m_short;
    QByteArray m_long;
};

void TestDeviceFaults::initTestCase()
{
    QVERIFY2(m_dir.isValid(), qPrintable(m_dir.errorString()));
    try {
        m_short = makeTone(m_dir.path(), "short.wav", MediaKind::Wav, 600);
        m_long = makeTone(m_dir.path(), "long.mp3", MediaKind::Mp3Cbr, 2000);
    } catch (const MediaFixtureError &error) {
        QFAIL(error.what());
    }
}

// A stream error while a file is queued spoils the pipeline: a seek builds a
// new one. When that build fails the device is closed, and opens again.
void TestDeviceFaults::failedRebuildLeavesTheDeviceUsable()
{
    GstMediaDevice device("identity error-after=3 ! " + kSink);
    auto builds = std::make_shared<std::atomic<int>>(0);
    auto failBuilds = std::make_shared<std::atomic<bool>>(false);
    GstMediaDevice::Faults faults;
    faults.beforeBuild = [builds, failBuilds] {
        ++*builds;
        if (*failBuilds)
            throw EMCIDeviceError(QStringLiteral("no pipeline for the test"));
    };
    device.setFaults(faults);
    device.setNextFileSource([this] { return m_short; });
    device.setFileName(m_short);
    device.open();
    QCOMPARE(builds->load(), 1);
    // The short media was read whole while it prerolled: its follower is
    // queued from the event loop.
    QTest::qWait(300);
    device.play();
    // The error ends the media at once; taking it once is all there is.
    QString streamError;
    for (int wait = 0; wait < 200 && streamError.isEmpty(); ++wait) {
        QTest::qWait(50);
        device.position();
        streamError = device.takeStreamError();
    }
    QVERIFY2(streamError.contains(QLatin1String("Failed after iterations as requested.")),
             qPrintable(streamError));

    *failBuilds = true;
    QVERIFY_THROWS_EXCEPTION(EMCIDeviceError, device.setPosition(0));
    QCOMPARE(builds->load(), 2);
    // Closed: commands do nothing, and nothing is left of the media.
    device.play();
    device.pause();
    device.stop();
    QCOMPARE(device.position(), 0);
    QCOMPARE(device.trackLength(), 0);
    QCOMPARE(device.deviceId(), quint16(0));

    *failBuilds = false;
    device.setFileName(m_long);
    device.open();
    QCOMPARE(builds->load(), 3);
    QVERIFY(device.trackLength() > 0);
    device.play();
    QVERIFY(device.waitUntilPlaying(5000));
}

void TestDeviceFaults::abandonedPipelinesAreCapped()
{
    QTRY_COMPARE_WITH_TIMEOUT(GstMediaDevice::abandonedPipelines(), 0, 10000);
    auto output = std::make_shared<Blocker>();
    auto hang = std::make_shared<std::atomic<bool>>(true);
    auto builds = std::make_shared<std::atomic<int>>(0);
    GstMediaDevice device(kSink, GstMediaDevice::Bounds{300ms, 300ms});
    GstMediaDevice::Faults faults;
    faults.beforeBuild = [builds] { ++*builds; };
    faults.beforeStateChange = [output, hang] {
        if (*hang)
            output->block();
    };
    device.setFaults(faults);
    device.setFileName(m_long);
    for (int attempt = 1; attempt <= GstMediaDevice::maxAbandoned; ++attempt) {
        const QString error = openError(device);
        QVERIFY2(error.startsWith(QStringLiteral("Не вдалося відкрити \"%1\": Пристрій відтворення "
                                                 "не відповів за")
                                      .arg(QFile::decodeName(m_long))),
                 qPrintable(error));
        QCOMPARE(GstMediaDevice::abandonedPipelines(), attempt);
        QCOMPARE(builds->load(), attempt);
    }
    // One more would leave another connection and file behind: refused at once.
    const QString refused = openError(device);
    QVERIFY2(refused.contains(QStringLiteral("6 попередніх спроб досі не завершено")),
             qPrintable(refused));
    QCOMPARE(builds->load(), 6);
    QCOMPARE(GstMediaDevice::abandonedPipelines(), 6);

    *hang = false;
    output->release();
    QTRY_COMPARE_WITH_TIMEOUT(GstMediaDevice::abandonedPipelines(), 0, 20000);
    QVERIFY(!output->gaveUp());
    QCOMPARE(openError(device), QString());
    QCOMPARE(builds->load(), 7);
    device.play();
    QVERIFY(device.waitUntilPlaying(5000));
}

// A sink may take a second to close: each open lets the pipeline of the media
// before it go to its worker, which takes it to NULL, and goes on with a new
// one at once. At most three are let go like this; with three still closing,
// the next open closes the old pipeline itself.
void TestDeviceFaults::trackChangesLeaveTheClosingToAWorker()
{
    QTRY_COMPARE_WITH_TIMEOUT(GstMediaDevice::abandonedPipelines(), 0, 10000);
    auto closing = std::make_shared<Blocker>();
    auto closings = std::make_shared<std::atomic<int>>(0);
    GstMediaDevice device(kSink);
    GstMediaDevice::Faults faults;
    faults.beforeTeardown = [closing, closings] {
        ++*closings;
        closing->block();
    };
    device.setFaults(faults);
    const int expectedAside[] = {0, 1, 2, 3, 3};
    for (int open = 0; open < 5; ++open) {
        device.setFileName(open % 2 == 0 ? m_long : m_short);
        device.open();
        device.play();
        QVERIFY(device.waitUntilPlaying(5000));
        QCOMPARE(GstMediaDevice::abandonedPipelines(), expectedAside[open]);
    }
    QTRY_COMPARE(closings->load(), 3);
    QVERIFY(closing->entered());

    closing->release();
    QTRY_COMPARE_WITH_TIMEOUT(GstMediaDevice::abandonedPipelines(), 0, 10000);
    QVERIFY(!closing->gaveUp());
    QCOMPARE(closings->load(), 3);
    device.setFileName(m_long);
    device.open();
    device.play();
    QVERIFY(device.waitUntilPlaying(5000));
}

// The window's thread takes the queued file's lock in every seek (and when
// the stream fails): reading the file must not hold it, so that a slow disk
// keeps a seek no longer than its bound.
void TestDeviceFaults::queuedFileIsReadWithoutTheLock()
{
    auto disk = std::make_shared<Blocker>();
    GstMediaDevice device(kSink, GstMediaDevice::Bounds{300ms, 300ms});
    GstMediaDevice::Faults faults;
    faults.beforeQueuedRead = [disk] { disk->block(); };
    device.setFaults(faults);
    device.setNextFileSource([this] { return m_short; });
    device.setFileName(m_short);
    device.open();
    QTRY_VERIFY_WITH_TIMEOUT(disk->entered(), 10000);
    try {
        // The flushing seek itself waits for the streaming thread that reads,
        // within its bound.
        device.setPosition(100);
    } catch (const EMCIDeviceError &) {
    }
    disk->release();
    QVERIFY2(!disk->gaveUp(), "the seek waited for the file to be read");
    QTRY_COMPARE_WITH_TIMEOUT(GstMediaDevice::abandonedPipelines(), 0, 20000);
}

// Closing the window destroys the device: a sound output slow to let go of
// the stream must not keep the process waiting. The pipeline still goes to
// NULL, on its own thread.
void TestDeviceFaults::destroyingDoesNotWaitForTheOutput()
{
    QTRY_COMPARE_WITH_TIMEOUT(GstMediaDevice::abandonedPipelines(), 0, 20000);
    auto output = std::make_shared<Blocker>();
    auto hang = std::make_shared<std::atomic<bool>>(false);
    auto device = std::make_unique<GstMediaDevice>(kSink, GstMediaDevice::Bounds{30s, 30s});
    GstMediaDevice::Faults faults;
    faults.beforeStateChange = [output, hang] {
        if (*hang)
            output->block();
    };
    device->setFaults(faults);
    device->setFileName(m_long);
    device->open();
    device->play();
    QVERIFY(device->waitUntilPlaying(5000));
    *hang = true;
    device.reset();
    output->release();
    QVERIFY2(!output->gaveUp(), "the device waited for the output");
    QTRY_COMPARE_WITH_TIMEOUT(GstMediaDevice::abandonedPipelines(), 0, 20000);
}

// An output that failed is fed nothing more: after a seek, the media's sound
// from there on plays on the output the next play makes, however far the
// decoder gets while the failed one is still closing (slow here on purpose).
void TestDeviceFaults::soundAfterAFailedOutputGoesToTheNextOne()
{
    GstMediaDevice device("identity error-after=10 ! fakesink sync=true");
    GstMediaDevice::Faults faults;
    faults.beforeStateChange = [] { std::this_thread::sleep_for(300ms); };
    device.setFaults(faults);
    device.setFileName(m_long);
    device.open();
    device.play();
    QString error;
    QVERIFY(QTest::qWaitFor([&] { return !(error = device.takeStreamError()).isEmpty(); }, 10000));
    QVERIFY2(error.contains(QLatin1String("Failed after iterations as requested.")),
             qPrintable(error));

    device.setPosition(0);
    device.play();
    // The new output plays the media from its start, so it fails again
    // after its own ten blocks, well before the media's end.
    QVERIFY(QTest::qWaitFor([&] { return !(error = device.takeStreamError()).isEmpty(); }, 10000));
    QVERIFY2(error.contains(QLatin1String("Failed after iterations as requested.")),
             qPrintable(error));
}

QTEST_GUILESS_MAIN(TestDeviceFaults)
#include "tst_devicefaults.moc"
