// The check of which files are gone runs on a worker that its owner never
// waits for: a lookup on a share that does not answer must not hold up the
// window's closing.

#include "core/ownedthread.h"
#include "playlist/missingfilecheck.h"

#include <atomic>
#include <future>
#include <memory>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

class TestMissingFileCheck : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void answersWithTheGoneRows();
    void destroyingDoesNotWaitForAHungLookup();
};

void TestMissingFileCheck::answersWithTheGoneRows()
{
    MissingFileCheck check(nullptr, [](const QByteArray &path) { return path.startsWith("gone"); });
    QSignalSpy spy(&check, &MissingFileCheck::checked);
    check.check(5, {{0, "here/a"}, {1, "gone/b"}, {2, "gone/c"}, {3, "here/d"}});
    QVERIFY(spy.wait(30000));
    QCOMPARE(spy.first().at(0).toULongLong(), quint64(5));
    QCOMPARE(spy.first().at(1).value<QList<int>>(), (QList<int>{1, 2}));
    QCOMPARE(spy.first().at(2).value<QList<int>>(), (QList<int>{0, 3}));
}

// The lookup blocks until the test lets it go, or gives up after a long
// while; a destructor that waited for it would only return once it gave up.
void TestMissingFileCheck::destroyingDoesNotWaitForAHungLookup()
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    auto entered = std::make_shared<std::atomic<bool>>(false);
    auto letGo = std::make_shared<std::atomic<bool>>(false);
    auto check =
        std::make_unique<MissingFileCheck>(nullptr, [released, entered, letGo](const QByteArray &) {
            *entered = true;
            *letGo = released.wait_for(20s) == std::future_status::ready;
            return true;
        });
    check->check(1, {{0, "unreachable/share/a.mp3"}});
    QTRY_VERIFY_WITH_TIMEOUT(*entered, 30000);
    check.reset();
    release.set_value();
    QVERIFY(OwnedThread::reap(30s));
    QVERIFY2(*letGo, "the destructor waited for the lookup");
}

QTEST_GUILESS_MAIN(TestMissingFileCheck)
#include "tst_missingfilecheck.moc"
