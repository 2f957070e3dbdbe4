// Every thread has one owner: joined by it, or handed to the reaper, which
// keeps it (and what it holds) until it ends.

#include "core/ownedthread.h"

#include <atomic>
#include <future>
#include <memory>
#include <QTest>

using namespace std::chrono_literals;

// Checks when the work of a thread ends and who waits for it, mostly by order of events rather
// than by timing: the work blocks on a shared future until the test lets it go, so the states
// before and after are both certain. The released count and reap() belong to the whole process, so
// tests that compare the count first drain what earlier tests released.
class TestOwnedThread : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void destroyingJoins();
    void joinForGivesUpWhileTheWorkBlocks();
    void releasedThreadKeepsWhatItHoldsUntilItEnds();
    void releasedThreadThatEndedIsNotCounted();
    void startReleasedRunsTheWork();
};

void TestOwnedThread::destroyingJoins()
{
    std::atomic<bool> ran = false;
    {
        // The reference to a local is valid because leaving the inner scope waits for the work.
        // Without that wait, the 50 ms sleep would leave ran false at the check.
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
        // Moving held leaves the closure as the only owner, so watch expires only once the closure
        // is destroyed.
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
    // The flag is set before the thread has quite finished, so the count may lag and is polled
    // too.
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

QTEST_GUILESS_MAIN(TestOwnedThread)
#include "tst_ownedthread.moc"
