// One player per playlist: the lock beside the playlist, and real player
// processes started on one folder. Runs on a private session bus.
#include "core/apperror.h"
#include "instance/playlistlock.h"

#include <csignal>
#include <functional>
#include <optional>
#include <poll.h>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QByteArray playlistContent = "/music/1.mp3\n/music/2.mp3\n";

QByteArray pathIn(const QTemporaryDir &dir, const char *name)
{
    return QFile::encodeName(dir.filePath(QString::fromLatin1(name)));
}

QByteArray readFile(const QByteArray &path)
{
    QFile file(QFile::decodeName(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void writeFile(const QByteArray &path, const QByteArray &content)
{
    QFile file(QFile::decodeName(path));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), content.size());
}

// Stands in for a running player: answers Raise on the player's bus name.
class FakeRunningPlayer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")

public:
    int raised = 0;

public Q_SLOTS:
    Q_SCRIPTABLE void Raise() { ++raised; }
};

// The player program, started in `folder` on the offscreen platform.
class PlayerProcess {
public:
    explicit PlayerProcess(const QString &folder, const QString &busAddress = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        if (!busAddress.isEmpty())
            environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
        m_process.setProcessEnvironment(environment);
        m_process.setWorkingDirectory(folder);
        m_process.start(QStringLiteral(OSTREL_PLAYER_BINARY), QStringList());
    }
    ~PlayerProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    QProcess &process() { return m_process; }
    qint64 pid() const { return m_process.processId(); }
    // Everything the player has written on its standard error so far.
    const QByteArray &said()
    {
        m_said += m_process.readAllStandardError();
        return m_said;
    }
    // Waits at most 20 s for `done`. Gives up at once when the player has ended,
    // or has said that the playlist is open elsewhere: it then waits for the
    // user, who is not there, and nothing more will come.
    bool waitFor(const std::function<bool()> &done)
    {
        const QDeadlineTimer deadline(20000);
        while (!done()) {
            if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning ||
                said().contains(refusedText.toUtf8()))
                return false;
            QTest::qWait(20);
        }
        return true;
    }

    static inline const QString refusedText = QStringLiteral("уже відкрито в іншому вікні");

private:
    QProcess m_process;
    QByteArray m_said;
};

// True once a player name on the session bus belongs to `pid`.
bool registeredOnBus(qint64 pid)
{
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    const QStringList names = bus->registeredServiceNames().value();
    for (const QString &name : names) {
        if (name.startsWith(QStringLiteral("org.mpris.MediaPlayer2.ostrelplayer")) &&
            qint64(bus->servicePid(name).value()) == pid)
            return true;
    }
    return false;
}

// Puts `kind` where the file naming the holder belongs: a link (hard or
// symbolic) to `target`, a dangling link, a FIFO or a folder.
void putInPlace(const QString &kind, const QByteArray &path, const QByteArray &target,
                const QByteArray &missing)
{
    if (kind == "hard link")
        QCOMPARE(::link(target.constData(), path.constData()), 0);
    else if (kind == "link")
        QCOMPARE(::symlink(target.constData(), path.constData()), 0);
    else if (kind == "dangling")
        QCOMPARE(::symlink(missing.constData(), path.constData()), 0);
    else if (kind == "fifo")
        QCOMPARE(::mkfifo(path.constData(), 0644), 0);
    else
        QCOMPARE(::mkdir(path.constData(), 0755), 0);
}

// A forked child that takes the lock on `folder`, says whether it has it
// ('y', 'n', or 'e' when taking it failed) and waits to be killed. Every wait
// on it is bounded, and it never outlives the test: it is killed and reaped
// however the test ends, dies with this process, and ends by itself after a
// minute. A child left behind would hold the test's output open, and CTest
// would wait for it until its own timeout.
class LockHolderChild {
public:
    explicit LockHolderChild(const QByteArray &folder)
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::alarm(60);
            char held = 'e';
            std::optional<PlaylistLock> lock;
            try {
                lock.emplace(folder);
                held = lock->isHeld() ? 'y' : 'n';
            } catch (...) {
            }
            (void)!::write(ready[1], &held, 1);
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        m_ready = ready[0];
    }
    ~LockHolderChild()
    {
        kill();
        if (m_ready >= 0)
            ::close(m_ready);
    }

    pid_t pid() const { return m_pid; }

    // What the child said, or 0 when it said nothing within 10 s.
    char waitUntilReady()
    {
        pollfd readable{m_ready, POLLIN, 0};
        char held = 0;
        if (m_ready >= 0 && ::poll(&readable, 1, 10000) == 1 && ::read(m_ready, &held, 1) == 1)
            return held;
        return 0;
    }

    // Kills the child and reaps it, waiting at most 10 s; true once it is reaped.
    bool kill()
    {
        if (m_pid <= 0)
            return m_pid == 0;
        ::kill(m_pid, SIGKILL);
        const QDeadlineTimer deadline(10000);
        while (::waitpid(m_pid, nullptr, WNOHANG) == 0) {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(10);
        }
        m_pid = 0;
        return true;
    }

private:
    pid_t m_pid = -1;
    int m_ready = -1;
};

void oddThingsInTheLocksPlace()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("hard link to a file") << "hard link";
    QTest::newRow("symbolic link to a file") << "link";
    QTest::newRow("dangling symbolic link") << "dangling";
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("folder") << "folder";
}

} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void oneHolderPerFolder();
    void oddLockFiles_data();
    void oddLockFiles();
    void holderPidIsReadStrictly_data();
    void holderPidIsReadStrictly();
    void killedHolderFreesTheLockAtOnce();
    void secondStartRaisesTheRunningPlayer();
    void secondStartWithoutBusSaysSoAndLeavesTheFile();
    void twoRealPlayersOnOneFolder();
    void twoFoldersLinkingToOnePlaylistGetOnePlayer();
    void twoRealPlayersWhateverSitsInTheLocksPlace_data();
    void twoRealPlayersWhateverSitsInTheLocksPlace();
    void startRemovesAStaleTemporaryFile_data();
    void startRemovesAStaleTemporaryFile();
    void startInRemovedFolderSaysSoAndEnds();
};

void TestSingleInstance::initTestCase()
{
    QVERIFY2(QDBusConnection::sessionBus().isConnected(),
             "no session bus: run this test under dbus-run-session");
}

void TestSingleInstance::oneHolderPerFolder()
{
    QTemporaryDir dir;
    QTemporaryDir other;
    auto first = std::make_unique<PlaylistLock>(QFile::encodeName(dir.path()));
    QVERIFY(first->isHeld());
    QCOMPARE(first->holderPid(), ::getpid());
    const PlaylistLock second(QFile::encodeName(dir.path()));
    QVERIFY(!second.isHeld());
    QCOMPARE(second.holderPid(), ::getpid());
    const PlaylistLock elsewhere(QFile::encodeName(other.path()));
    QVERIFY(elsewhere.isHeld());
    first.reset();
    QVERIFY(PlaylistLock(QFile::encodeName(dir.path())).isHeld());
}

// Whatever sits where the file naming the holder belongs, the lock is had, and
// had once: nothing is written through it or waited on, and the problem names
// the path.
void TestSingleInstance::oddLockFiles_data()
{
    oddThingsInTheLocksPlace();
}

void TestSingleInstance::oddLockFiles()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QByteArray lockPath = pathIn(dir, PlaylistLock::fileName);
    const QByteArray target = pathIn(dir, "elsewhere.txt");
    writeFile(target, "keep me\n");
    putInPlace(kind, lockPath, target, pathIn(dir, "missing"));

    const PlaylistLock lock(QFile::encodeName(dir.path()));
    QVERIFY(lock.isHeld());
    QVERIFY2(lock.pidFileProblem().contains(QFile::decodeName(lockPath)),
             qPrintable(lock.pidFileProblem()));
    const PlaylistLock second(QFile::encodeName(dir.path()));
    QVERIFY(!second.isHeld());
    QCOMPARE(int(second.holderPid()), 0);
    QCOMPARE(readFile(target), QByteArray("keep me\n"));
    QVERIFY(!QFile::exists(dir.filePath("missing")));
}

void TestSingleInstance::holderPidIsReadStrictly_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("pid");
    QTest::newRow("plain") << QByteArray("4321\n") << 4321;
    QTest::newRow("without line end") << QByteArray("4321") << 4321;
    QTest::newRow("empty") << QByteArray() << 0;
    QTest::newRow("zero") << QByteArray("0\n") << 0;
    QTest::newRow("negative") << QByteArray("-5\n") << 0;
    QTest::newRow("leading space") << QByteArray(" 5\n") << 0;
    QTest::newRow("plus sign") << QByteArray("+5\n") << 0;
    QTest::newRow("trailing junk") << QByteArray("12a\n") << 0;
    QTest::newRow("two lines") << QByteArray("12\n34\n") << 0;
    QTest::newRow("leading zeros") << QByteArray("007\n") << 7;
    QTest::newRow("largest id") << QByteArray("2147483647\n") << 2147483647;
    QTest::newRow("one past the largest id") << QByteArray("2147483648\n") << 0;
    QTest::newRow("past the largest id") << QByteArray("99999999999\n") << 0;
    QTest::newRow("minus zero") << QByteArray("-0\n") << 0;
    QTest::newRow("line end only") << QByteArray("\n") << 0;
    QTest::newRow("huge") << QByteArray(4096, '7') << 0;
}

void TestSingleInstance::holderPidIsReadStrictly()
{
    QFETCH(QByteArray, content);
    QFETCH(int, pid);
    QTemporaryDir dir;
    const PlaylistLock holder(QFile::encodeName(dir.path()));
    writeFile(pathIn(dir, PlaylistLock::fileName), content);
    const PlaylistLock second(QFile::encodeName(dir.path()));
    QVERIFY(!second.isHeld());
    QCOMPARE(int(second.holderPid()), pid);
}

void TestSingleInstance::killedHolderFreesTheLockAtOnce()
{
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path());
    LockHolderChild child(folder);
    QCOMPARE(child.waitUntilReady(), 'y');
    QVERIFY(!PlaylistLock(folder).isHeld());
    QCOMPARE(PlaylistLock(folder).holderPid(), child.pid());
    QVERIFY(child.kill());
    QVERIFY(PlaylistLock(folder).isHeld());
}

void TestSingleInstance::secondStartRaisesTheRunningPlayer()
{
    QTemporaryDir dir;
    writeFile(pathIn(dir, "o_playlist.ini"), playlistContent);
    const PlaylistLock held(QFile::encodeName(dir.path()));
    QVERIFY(held.isHeld());
    FakeRunningPlayer running;
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString name =
        QStringLiteral("org.mpris.MediaPlayer2.ostrelplayer.instance%1").arg(::getpid());
    QVERIFY(bus.registerObject(QStringLiteral("/org/mpris/MediaPlayer2"), &running,
                               QDBusConnection::ExportScriptableSlots));
    QVERIFY(bus.registerService(name));

    PlayerProcess second(dir.path());
    QVERIFY(second.process().waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(second.process().state() == QProcess::NotRunning, 20000);
    QCOMPARE(second.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.process().exitCode(), 0);
    QCOMPARE(running.raised, 1);
    QCOMPARE(readFile(pathIn(dir, "o_playlist.ini")), playlistContent);
    bus.unregisterService(name);
    bus.unregisterObject(QStringLiteral("/org/mpris/MediaPlayer2"));
}

// No bus to ask: the second start says why it does not open and leaves the
// playlist as it was (the box then waits for the user, who is not there).
void TestSingleInstance::secondStartWithoutBusSaysSoAndLeavesTheFile()
{
    QTemporaryDir dir;
    writeFile(pathIn(dir, "o_playlist.ini"), playlistContent);
    const PlaylistLock held(QFile::encodeName(dir.path()));
    QVERIFY(held.isHeld());
    PlayerProcess second(dir.path(), QStringLiteral("unix:path=/nonexistent/bus"));
    QVERIFY(second.process().waitForStarted());
    QVERIFY(second.waitFor([&] { return second.said().contains("o_playlist.ini"); }));
    QVERIFY2(second.said().contains(PlayerProcess::refusedText.toUtf8()),
             second.said().constData());
    QCOMPARE(readFile(pathIn(dir, "o_playlist.ini")), playlistContent);
    QVERIFY(!QFile::exists(dir.filePath("o_temp.ini")));
}

void TestSingleInstance::twoRealPlayersOnOneFolder()
{
    QTemporaryDir dir;
    writeFile(pathIn(dir, "o_playlist.ini"), playlistContent);
    auto first = std::make_unique<PlayerProcess>(dir.path());
    QVERIFY(first->process().waitForStarted());
    QVERIFY(first->waitFor([&] { return registeredOnBus(first->pid()); }));

    PlayerProcess second(dir.path());
    QVERIFY(second.process().waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(second.process().state() == QProcess::NotRunning, 20000);
    QCOMPARE(second.process().exitCode(), 0);
    QCOMPARE(first->process().state(), QProcess::Running);

    // Killed outright, the first leaves no lock behind: a new start is the player.
    ::kill(pid_t(first->pid()), SIGKILL);
    QVERIFY(first->process().waitForFinished(5000));
    first.reset();
    PlayerProcess third(dir.path());
    QVERIFY(third.process().waitForStarted());
    QVERIFY(third.waitFor([&] { return registeredOnBus(third.pid()); }));
    QCOMPARE(third.process().state(), QProcess::Running);
    QCOMPARE(readFile(pathIn(dir, PlaylistLock::fileName)), QByteArray::number(third.pid()) + '\n');
    QCOMPARE(readFile(pathIn(dir, "o_playlist.ini")), playlistContent);
}

// Two folders whose o_playlist.ini link to one file: the player started in the
// second finds that the file's folder is held by the first, brings the first to
// the front and ends, leaving the first's temporary file beside the shared
// playlist alone.
void TestSingleInstance::twoFoldersLinkingToOnePlaylistGetOnePlayer()
{
    QTemporaryDir dir;
    for (const char *folder : {"a", "b", "shared"})
        QVERIFY(QDir(dir.path()).mkdir(QString::fromLatin1(folder)));
    const QByteArray shared = pathIn(dir, "shared/list.ini");
    writeFile(shared, playlistContent);
    QCOMPARE(::symlink(shared.constData(), pathIn(dir, "a/o_playlist.ini").constData()), 0);
    QCOMPARE(::symlink(shared.constData(), pathIn(dir, "b/o_playlist.ini").constData()), 0);

    PlayerProcess first(dir.filePath(QStringLiteral("a")));
    QVERIFY(first.process().waitForStarted());
    QVERIFY(first.waitFor([&] { return registeredOnBus(first.pid()); }));
    // Stands for a deletion the first is writing.
    const QByteArray temp = pathIn(dir, "shared/o_temp.ini");
    writeFile(temp, "/music/1.mp3\n");

    PlayerProcess second(dir.filePath(QStringLiteral("b")));
    QVERIFY(second.process().waitForStarted());
    QVERIFY2(second.waitFor([&] { return second.process().state() == QProcess::NotRunning; }),
             second.said().constData());
    QCOMPARE(second.process().exitCode(), 0);
    QCOMPARE(first.process().state(), QProcess::Running);
    QCOMPARE(readFile(temp), QByteArray("/music/1.mp3\n"));
    QCOMPARE(readFile(shared), playlistContent);
    QCOMPARE(readFile(pathIn(dir, "shared/o_playlist.lock")),
             QByteArray::number(first.pid()) + '\n');
}

// The first player holds the playlist even when it cannot say who it is; the
// second then cannot find it to raise it, and says that the playlist is open.
void TestSingleInstance::twoRealPlayersWhateverSitsInTheLocksPlace_data()
{
    oddThingsInTheLocksPlace();
}

void TestSingleInstance::twoRealPlayersWhateverSitsInTheLocksPlace()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    writeFile(pathIn(dir, "o_playlist.ini"), playlistContent);
    const QByteArray target = pathIn(dir, "elsewhere.txt");
    writeFile(target, "keep me\n");
    putInPlace(kind, pathIn(dir, PlaylistLock::fileName), target, pathIn(dir, "missing"));

    PlayerProcess first(dir.path());
    QVERIFY(first.process().waitForStarted());
    QVERIFY(first.waitFor([&] { return first.said().contains(PlaylistLock::fileName); }));
    QVERIFY2(first.said().contains(QStringLiteral("однаково заблоковано").toUtf8()),
             first.said().constData());

    PlayerProcess second(dir.path());
    QVERIFY(second.process().waitForStarted());
    QVERIFY(second.waitFor([&] { return second.said().contains("o_playlist.ini"); }));
    QVERIFY2(second.said().contains(PlayerProcess::refusedText.toUtf8()),
             second.said().constData());
    QCOMPARE(first.process().state(), QProcess::Running);
    QCOMPARE(readFile(target), QByteArray("keep me\n"));
    QCOMPARE(readFile(pathIn(dir, "o_playlist.ini")), playlistContent);
    QVERIFY(!QFile::exists(dir.filePath("missing")));
}

// A temporary file that a run killed during a deletion left is gone once the
// next player holds the playlist; a link put in its place is removed, not
// followed, and a folder there is left alone.
void TestSingleInstance::startRemovesAStaleTemporaryFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("removed");
    QTest::newRow("left by a kill") << "file" << true;
    QTest::newRow("symbolic link to a file") << "link" << true;
    QTest::newRow("hard link to a file") << "hard link" << true;
    QTest::newRow("dangling symbolic link") << "dangling" << true;
    QTest::newRow("folder") << "folder" << false;
}

void TestSingleInstance::startRemovesAStaleTemporaryFile()
{
    QFETCH(QString, kind);
    QFETCH(bool, removed);
    QTemporaryDir dir;
    writeFile(pathIn(dir, "o_playlist.ini"), playlistContent);
    const QByteArray temp = pathIn(dir, "o_temp.ini");
    const QByteArray target = pathIn(dir, "elsewhere.txt");
    writeFile(target, "keep me\n");
    if (kind == "file")
        writeFile(temp, "/music/1.mp3\n/mus");
    else
        putInPlace(kind, temp, target, pathIn(dir, "missing"));

    PlayerProcess player(dir.path());
    QVERIFY(player.process().waitForStarted());
    QVERIFY(player.waitFor([&] { return registeredOnBus(player.pid()); }));
    struct stat info {};
    QCOMPARE(::lstat(temp.constData(), &info) != 0, removed);
    QCOMPARE(readFile(target), QByteArray("keep me\n"));
    QCOMPARE(readFile(pathIn(dir, "o_playlist.ini")), playlistContent);
    QVERIFY(!QFile::exists(dir.filePath("missing")));
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"

// A folder removed under the shell: the system cannot tell the current folder,
// so no playlist is opened or created anywhere.
void TestSingleInstance::startInRemovedFolderSaysSoAndEnds()
{
    QTemporaryDir parent;
    const QString gone = parent.filePath(QStringLiteral("gone"));
    QVERIFY(QDir().mkdir(gone));
    QProcess player;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    player.setProcessEnvironment(environment);
    player.start(QStringLiteral("/bin/sh"),
                 {QStringLiteral("-c"), QStringLiteral("cd \"$1\" && rmdir \"$1\" && exec \"$2\""),
                  QStringLiteral("sh"), gone, QStringLiteral(OSTREL_PLAYER_BINARY)});
    QVERIFY(player.waitForStarted());
    QByteArray said;
    QTRY_VERIFY_WITH_TIMEOUT(
        (said += player.readAllStandardError()).contains(QStringLiteral("поточну теку").toUtf8()),
        20000);
    QVERIFY2(said.contains("No such file or directory"), said.constData());
    QVERIFY(!registeredOnBus(player.processId()));
    player.kill();
    player.waitForFinished(5000);
    QCOMPARE(QDir(parent.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}
