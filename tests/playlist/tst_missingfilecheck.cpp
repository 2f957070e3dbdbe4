// The check of which files are gone runs on a worker that its owner never
// waits for: a lookup on a share that does not answer must not hold up the
// window's closing.

#include "core/ownedthread.h"
#include "playlist/missingfilecheck.h"

#include <atomic>
#include <future>
#include <memory>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

class TestMissingFileCheck : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void answersWithTheGoneRows();
    void namesThatCannotExistAreGone();
    void underAFolderThatCannotBeSearched();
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

// A name longer than any name a folder holds, or a path longer than any path
// the system opens, names no file: gone, though the folder it names is there.
void TestMissingFileCheck::namesThatCannotExistAreGone()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray folder = QFile::encodeName(dir.path());
    QVERIFY(QFile(dir.filePath(QStringLiteral("here.mp3"))).open(QIODevice::WriteOnly));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    QByteArray deep = folder;
    while (deep.size() <= 4200)
        deep += "/sub/..";
    const struct {
        QByteArray path;
        bool gone;
    } cases[] = {
        {folder + "/here.mp3", false},
        {folder + "/gone.mp3", true},
        {folder + "/" + QByteArray(255, 'n'), true},
        {folder + "/" + QByteArray(256, 'n') + ".mp3", true},
        {folder + "/" + QByteArray(64 << 10, 'n'), true},
        {deep + "/here.mp3", true},
    };
    for (const auto &entry : cases)
        QVERIFY2(MissingFileCheck::isGone(entry.path) == entry.gone,
                 entry.path.left(80).constData());
}

// What cannot be looked at now is not gone, whatever its name: run as a
// user who may not search the folder (root may search any).
void TestMissingFileCheck::underAFolderThatCannotBeSearched()
{
    if (::geteuid() != 0) {
        const QByteArray locked = qgetenv("OSTREL_TEST_LOCKED_FOLDER");
        QVERIFY(!locked.isEmpty());
        QVERIFY(!MissingFileCheck::isGone(locked + "/a.mp3"));
        QVERIFY(!MissingFileCheck::isGone(locked + "/" + QByteArray(300, 'n')));
        return;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        QSKIP("running as root without setpriv: no way to make a folder that cannot be searched");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("locked")));
    const QByteArray locked = QFile::encodeName(dir.filePath(QStringLiteral("locked")));
    QVERIFY(::chmod(locked.constData(), 0700) == 0);
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OSTREL_TEST_LOCKED_FOLDER"), QFile::decodeName(locked));
    child.setProcessEnvironment(environment);
    child.start(QStringLiteral("setpriv"),
                {"--reuid=65534", "--regid=65534", "--clear-groups",
                 QCoreApplication::applicationFilePath(), "underAFolderThatCannotBeSearched"});
    QVERIFY(child.waitForFinished(60000));
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             child.readAllStandardOutput().constData());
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
