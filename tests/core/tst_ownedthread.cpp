// Every thread has one owner: joined by it, or handed to the reaper, which
// keeps it (and what it holds) until it ends.

#include "core/backgroundtask.h"
#include "core/ownedthread.h"

#include <atomic>
#include <future>
#include <memory>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

class TestOwnedThread : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void destroyingJoins();
    void joinForGivesUpWhileTheWorkBlocks();
    void releasedThreadKeepsWhatItHoldsUntilItEnds();
    void releasedThreadThatEndedIsNotCounted();
    void startReleasedRunsTheWork();
    void backgroundTaskIsDoneBeforeItsThreadEnds();
};

void TestOwnedThread::destroyingJoins()
{
    std::atomic<bool> ran = false;
    {
        const OwnedThread thread([&ran] {
            std::this_thread::sleep_for(50ms);
            ran = true;
        });
    }
    QVERIFY(ran);
}

void TestOwnedThread::joinForGivesUpWhileTheWorkBlocks()
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    OwnedThread thread([released] { released.wait(); });
    QVERIFY(!thread.joinFor(20ms));
    QVERIFY(thread.isOwned());
    QVERIFY(!thread.isFinished());
    release.set_value();
    QVERIFY(thread.joinFor(30s));
    QVERIFY(!thread.isOwned());
}

void TestOwnedThread::releasedThreadKeepsWhatItHoldsUntilItEnds()
{
    QVERIFY(OwnedThread::reap(30s));
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    auto held = std::make_shared<int>(7);
    const std::weak_ptr<int> watch = held;
    {
        OwnedThread thread([released, kept = std::move(held)] { released.wait(); });
        thread.release();
        QVERIFY(!thread.isOwned());
    }
    QCOMPARE(OwnedThread::releasedRunning(), 1);
    QVERIFY(!OwnedThread::reap(20ms));
    QVERIFY(!watch.expired());
    release.set_value();
    QVERIFY(OwnedThread::reap(30s));
    QCOMPARE(OwnedThread::releasedRunning(), 0);
    QVERIFY(watch.expired());
}

// The count needs no reap(): a released thread that has ended is no longer running.
void TestOwnedThread::releasedThreadThatEndedIsNotCounted()
{
    QVERIFY(OwnedThread::reap(30s));
    auto ended = std::make_shared<std::atomic<bool>>(false);
    QVERIFY(OwnedThread::startReleased([ended] { *ended = true; }));
    QTRY_VERIFY_WITH_TIMEOUT(*ended, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(OwnedThread::releasedRunning(), 0, 10000);
}

void TestOwnedThread::startReleasedRunsTheWork()
{
    auto ran = std::make_shared<std::atomic<bool>>(false);
    QVERIFY(OwnedThread::startReleased([ran] { *ran = true; }));
    QVERIFY(OwnedThread::reap(30s));
    QVERIFY(*ran);
}

namespace {

// Runs as the thread ends, after the work and what it held are gone: it stands
// for the C library giving back the memory the work freed.
struct EndOfThread {
    EndOfThread(std::shared_future<void> released, std::shared_ptr<std::atomic<bool>> ended)
        : released(std::move(released)), ended(std::move(ended))
    {}
    ~EndOfThread()
    {
        released.wait_for(5s);
        *ended = true;
    }
    std::shared_future<void> released;
    std::shared_ptr<std::atomic<bool>> ended;
};

} // namespace

// The owner hears that the work is done without waiting for the thread's own end.
void TestOwnedThread::backgroundTaskIsDoneBeforeItsThreadEnds()
{
    QVERIFY(OwnedThread::reap(30s));
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    auto ended = std::make_shared<std::atomic<bool>>(false);
    auto held = std::make_shared<int>(7);
    const std::weak_ptr<int> watch = held;
    BackgroundTask task;
    bool endedWhenDone = true;
    bool heldWhenDone = true;
    connect(&task, &BackgroundTask::done, this, [&] {
        endedWhenDone = *ended;
        heldWhenDone = !watch.expired();
    });
    QSignalSpy done(&task, &BackgroundTask::done);
    QVERIFY(task.start([released, ended, kept = std::move(held)] {
        thread_local std::unique_ptr<EndOfThread> atEnd;
        atEnd = std::make_unique<EndOfThread>(released, ended);
    }));
    QVERIFY(done.wait(30000));
    QVERIFY(!task.isRunning());
    QVERIFY(!heldWhenDone);
    QVERIFY(!endedWhenDone);
    release.set_value();
    QVERIFY(OwnedThread::reap(30s));
    QVERIFY(*ended);
}

QTEST_GUILESS_MAIN(TestOwnedThread)
#include "tst_ownedthread.moc"
