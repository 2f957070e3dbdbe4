// The worker that runs the media device's state changes: the caller waits at
// most its bound, and a job that blocks is left to finish on its own.

#include "core/boundedworker.h"

#include <atomic>
#include <future>
#include <memory>
#include <QElapsedTimer>
#include <QList>
#include <QTest>

using namespace std::chrono_literals;

class TestBoundedWorker : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void runWaitsForTheJob();
    void jobsRunInOrder();
    void runReturnsAtItsBoundWhileTheJobBlocks();
    void releasedWorkerFinishesItsJobsAlone();
};

void TestBoundedWorker::runWaitsForTheJob()
{
    BoundedWorker worker;
    int result = 0;
    QVERIFY(worker.run([&result] { result = 42; }, 10s));
    QCOMPARE(result, 42);
    QVERIFY(!worker.busy());
}

void TestBoundedWorker::jobsRunInOrder()
{
    BoundedWorker worker;
    QList<int> order;
    for (int i = 0; i < 5; ++i)
        worker.post([&order, i] { order.append(i); });
    QVERIFY(worker.run([&order] { order.append(5); }, 10s));
    QCOMPARE(order, (QList<int>{0, 1, 2, 3, 4, 5}));
}

void TestBoundedWorker::runReturnsAtItsBoundWhileTheJobBlocks()
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    BoundedWorker worker;
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!worker.run([released] { released.wait_for(30s); }, 200ms));
    QVERIFY2(timer.elapsed() >= 190 && timer.elapsed() < 3000,
             qPrintable(QString::number(timer.elapsed())));
    QVERIFY(worker.busy());
    release.set_value();
    QVERIFY(worker.run([] {}, 10s));
    QVERIFY(!worker.busy());
}

void TestBoundedWorker::releasedWorkerFinishesItsJobsAlone()
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    auto lastRan = std::make_shared<std::atomic<bool>>(false);
    auto held = std::make_shared<int>(0); // stands for the pipeline the last job keeps
    const std::weak_ptr<int> watch = held;
    QElapsedTimer timer;
    {
        BoundedWorker worker;
        QVERIFY(!worker.run([released] { released.wait_for(30s); }, 50ms));
        worker.post([lastRan, kept = std::move(held)] { *lastRan = true; });
        timer.start();
    }
    // The worker went at once, although its thread is still blocked.
    QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(!*lastRan);
    QVERIFY(!watch.expired());
    release.set_value();
    QTRY_VERIFY_WITH_TIMEOUT(*lastRan, 10000);
    // What the job held goes with it.
    QTRY_VERIFY_WITH_TIMEOUT(watch.expired(), 10000);
}

QTEST_GUILESS_MAIN(TestBoundedWorker)
#include "tst_boundedworker.moc"
