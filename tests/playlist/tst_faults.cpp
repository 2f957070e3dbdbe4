// Every write of the playlist file (clear, delete, import) on a file system
// that fails it: a tiny tmpfs with no block or no inode left, one that fills
// up during the write, and a directory where the temporary file goes. After
// each operation the playlist holds its old content or its complete new
// content (an import: the old content and whole lines of the new), a failure
// was reported, and the list shows exactly the lines of the file.
// The same when the memory runs out: the report says so in words, and the
// file is left byte for byte as it was. And an append that the file size
// limit breaks off: the file keeps whole lines only.
#include "core/apperror.h"
#include "playlist/playlistfile.h"
#include "playlist/playlistmodel.h"
#include "playlist/playlistremovaljob.h"
#include "playlist/rowtext.h"
#include "recordingdialogs.h"
#include "scripteddevice.h"

#include "app/tform1.h"

#include "app/playlistview.h"
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class Operation { Clear, Delete, Import };
enum class Failure {
    NoBlockLeft,      // the file system is full
    FillsDuringWrite, // one page is left: the write breaks off after it
    NoInodeLeft,      // no file can be created
    TempIsDirectory,  // a directory named o_temp.ini
};
enum class MemoryUse {
    StartUp, // loading the playlist as the window opens
    Delete,  // deleting a row, which copies the playlist
};
enum class Outcome {
    Fails,    // error report; the file keeps its old content
    Succeeds, // no report; the file has its complete new content
    Partial,  // import only: error report; old content and some whole new lines
};

const QString countPrefix = QStringLiteral("Завантажено файлів: ");
constexpr qint64 pageSize = 4096;
constexpr int musicFiles = 300;

// 64 lines of 128 bytes: the old playlist fills exactly two pages, so that
// appending to it needs a new page.
QByteArray oldPlaylist()
{
    QByteArray content;
    for (int i = 0; i < 64; ++i) {
        QByteArray line = "/music/old/" + QByteArray::number(i) + ' ';
        line += QByteArray(127 - line.size() - 4, 'x') + ".mp3\n";
        content += line;
    }
    Q_ASSERT(content.size() == 2 * pageSize);
    return content;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

void writeAll(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
}

// The lines of a playlist written by the player: every one ends in '\n'.
QList<QByteArray> wholeLines(const QByteArray &content)
{
    QList<QByteArray> lines = content.split('\n');
    lines.removeLast();
    return lines;
}

// Where the playlist lives: a plain temporary folder, or a small tmpfs mounted on one.
class Home {
public:
    // `mountOptions` empty: a plain folder.
    explicit Home(const char *mountOptions)
    {
        if (!m_dir.isValid())
            qFatal("cannot create a temporary directory");
        path = QFile::encodeName(m_dir.path());
        if (!*mountOptions)
            return;
        if (::geteuid() != 0) {
            skipReason = "mounting a small tmpfs needs root";
            return;
        }
        if (::mount("tmpfs", path.constData(), "tmpfs", 0, mountOptions) != 0) {
            skipReason = QByteArray("cannot mount a tmpfs here: ") + std::strerror(errno);
            return;
        }
        m_mounted = true;
    }
    ~Home()
    {
        if (m_mounted)
            ::umount2(path.constData(), MNT_DETACH);
    }
    Home(const Home &) = delete;
    Home &operator=(const Home &) = delete;

    QString filePath(const char *name) const { return m_dir.filePath(QString::fromUtf8(name)); }

    // Writes a filler file until no block is left, then frees `leave` bytes of it.
    bool fillBlocks(qint64 leave)
    {
        const int fd = ::open(QFile::encodeName(filePath("filler")).constData(),
                              O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        const QByteArray chunk(int(pageSize), 'f');
        qint64 size = 0;
        for (qint64 step = pageSize; step > 0; step /= 2) {
            ssize_t written;
            while ((written = ::write(fd, chunk.constData(), size_t(step))) > 0)
                size += written;
        }
        const bool full = errno == ENOSPC && ::ftruncate(fd, size - leave) == 0;
        ::close(fd);
        return full;
    }

    // Creates empty files until no inode is left.
    bool fillInodes()
    {
        for (int i = 0; i < 1000; ++i) {
            const int fd = ::open(QFile::encodeName(filePath("inode") + QString::number(i)),
                                  O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd < 0)
                return errno == ENOSPC;
            ::close(fd);
        }
        return false;
    }

    QByteArray path;
    QByteArray skipReason;

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};

// The address space in use now, in bytes.
qint64 addressSpaceInUse()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        qFatal("cannot read /proc/self/statm");
    return statm.readAll().split(' ').value(0).toLongLong() * ::sysconf(_SC_PAGESIZE);
}

// Lets the process map only `headroom` bytes more than it has; undone when it goes.
class AddressSpaceLimit {
public:
    explicit AddressSpaceLimit(qint64 headroom)
    {
        ::getrlimit(RLIMIT_AS, &m_before);
        const rlimit limited{rlim_t(addressSpaceInUse() + headroom), m_before.rlim_max};
        ::setrlimit(RLIMIT_AS, &limited);
    }
    ~AddressSpaceLimit() { ::setrlimit(RLIMIT_AS, &m_before); }
    AddressSpaceLimit(const AddressSpaceLimit &) = delete;
    AddressSpaceLimit &operator=(const AddressSpaceLimit &) = delete;

private:
    rlimit m_before{};
};

// 64 MB of lines: loading or copying them needs far more than the headroom left.
QByteArray bigPlaylist()
{
    QByteArray content;
    const QByteArray tail = '/' + QByteArray(80, 'n') + ".mp3\n";
    content.reserve(qsizetype(64) << 20);
    for (int i = 0; content.size() < (qsizetype(64) << 20); ++i)
        content += "/music/" + QByteArray::number(i) + tail;
    return content;
}

constexpr qint64 memoryHeadroom = qint64(16) << 20;
const char *const memoryChildHome = "OSTREL_TEST_OUT_OF_MEMORY_HOME";

void waitForImport(const TForm1 &window)
{
    QTRY_VERIFY_WITH_TIMEOUT(!window.isImporting(), 20000);
}

// Runs the operation on the window; an import reads `music`.
void run(Operation operation, TForm1 &window, RecordingDialogs &dialogs, const QByteArray &music)
{
    switch (operation) {
    case Operation::Clear:
        window.BitBtn1->click();
        break;
    case Operation::Delete:
        window.selectRow(1);
        window.ListBox1->setFocus();
        QTest::keyClick(window.ListBox1, Qt::Key_Delete);
        break;
    case Operation::Import:
        dialogs.folderReply = music;
        window.BitBtn2->click();
        waitForImport(window);
        break;
    }
}

} // namespace

class TestFaults : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void writeFailure_data();
    void writeFailure();
    void outOfMemory_data();
    void outOfMemory();
    void appendBrokenOff_data();
    void appendBrokenOff();

private:
    QByteArray contentAfter(Operation operation);
    void runOutOfMemory(MemoryUse use, const QByteArray &home);

    QString m_startDir;
    QTemporaryDir m_musicDir;
    QByteArray m_music;
};

void TestFaults::initTestCase()
{
    QVERIFY(m_musicDir.isValid());
    m_music = QFile::encodeName(m_musicDir.path());
    const QByteArray longName(90, 'n');
    for (int i = 0; i < musicFiles; ++i) {
        QFile file(m_musicDir.filePath(QStringLiteral("%1 %2.mp3")
                                           .arg(i, 3, 10, QLatin1Char('0'))
                                           .arg(QString::fromLatin1(longName))));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
}

void TestFaults::init()
{
    m_startDir = QDir::currentPath();
}

void TestFaults::cleanup()
{
    QDir::setCurrent(m_startDir); // the import leaves the process in the music folder
}

// The complete new content: the operation run where nothing fails.
QByteArray TestFaults::contentAfter(Operation operation)
{
    Home home("");
    writeAll(home.filePath(PlaylistFile::fileName), oldPlaylist());
    RecordingDialogs dialogs;
    TForm1 window(std::make_unique<ScriptedMediaDevice>(), dialogs, home.path);
    run(operation, window, dialogs, m_music);
    if (!dialogs.messages.isEmpty())
        qFatal("the operation fails on a plain folder: %s", qPrintable(dialogs.texts().join('\n')));
    return readAll(home.filePath(PlaylistFile::fileName));
}

void TestFaults::writeFailure_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<Failure>("failure");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QString>("reason"); // in the error report

    const QString noSpace = QString::fromLocal8Bit(std::strerror(ENOSPC));
    const QString isDirectory = QString::fromLocal8Bit(std::strerror(EISDIR));
    const auto row = [](const char *tag, Operation operation, Failure failure, Outcome outcome,
                        const QString &reason) {
        QTest::newRow(tag) << operation << failure << outcome << reason;
    };
    // An empty file takes no block, and clearing writes nothing else.
    row("clear, no block left", Operation::Clear, Failure::NoBlockLeft, Outcome::Succeeds, {});
    row("clear, fills during write", Operation::Clear, Failure::FillsDuringWrite, Outcome::Succeeds,
        {});
    row("clear, no inode left", Operation::Clear, Failure::NoInodeLeft, Outcome::Fails, noSpace);
    row("clear, directory for temp", Operation::Clear, Failure::TempIsDirectory, Outcome::Fails,
        isDirectory);
    row("delete, no block left", Operation::Delete, Failure::NoBlockLeft, Outcome::Fails, noSpace);
    row("delete, fills during write", Operation::Delete, Failure::FillsDuringWrite, Outcome::Fails,
        noSpace);
    row("delete, no inode left", Operation::Delete, Failure::NoInodeLeft, Outcome::Fails, noSpace);
    row("delete, directory for temp", Operation::Delete, Failure::TempIsDirectory, Outcome::Fails,
        isDirectory);
    row("import, no block left", Operation::Import, Failure::NoBlockLeft, Outcome::Fails, noSpace);
    row("import, fills during write", Operation::Import, Failure::FillsDuringWrite,
        Outcome::Partial, noSpace);
    // Appending creates no file.
    row("import, no inode left", Operation::Import, Failure::NoInodeLeft, Outcome::Succeeds, {});
    row("import, directory for temp", Operation::Import, Failure::TempIsDirectory,
        Outcome::Succeeds, {});
}

void TestFaults::writeFailure()
{
    QFETCH(Operation, operation);
    QFETCH(Failure, failure);
    QFETCH(Outcome, outcome);
    QFETCH(QString, reason);

    const QByteArray before = oldPlaylist();
    const QByteArray complete = contentAfter(operation);
    QVERIFY(complete != before);

    // Room for the complete import where only the inodes run out.
    Home home(failure == Failure::TempIsDirectory ? ""
              : failure == Failure::NoInodeLeft   ? "size=256k,nr_inodes=64"
                                                  : "size=32k");
    if (!home.skipReason.isEmpty())
        QSKIP(home.skipReason.constData());
    const QString playlistPath = home.filePath(PlaylistFile::fileName);
    const QString tempPath = home.filePath(PlaylistFile::tempFileName);
    writeAll(playlistPath, before);

    RecordingDialogs dialogs;
    TForm1 window(std::make_unique<ScriptedMediaDevice>(), dialogs, home.path);
    QVERIFY(dialogs.messages.isEmpty());
    QCOMPARE(window.fileCount(), 64);
    const QString marker = QStringLiteral("marker");
    window.Label4->setText(marker);

    switch (failure) {
    case Failure::NoBlockLeft:
        QVERIFY(home.fillBlocks(0));
        break;
    case Failure::FillsDuringWrite:
        QVERIFY(home.fillBlocks(pageSize));
        break;
    case Failure::NoInodeLeft:
        QVERIFY(home.fillInodes());
        break;
    case Failure::TempIsDirectory:
        QVERIFY(QDir().mkdir(tempPath));
        break;
    }

    run(operation, window, dialogs, m_music);

    const QByteArray after = readAll(playlistPath);
    const QStringList texts = dialogs.texts();
    if (outcome == Outcome::Succeeds) {
        QVERIFY2(texts.isEmpty(), qPrintable(texts.join('\n')));
        QCOMPARE(after, complete);
    } else {
        QCOMPARE(texts.size(), 1);
        QVERIFY2(texts[0].contains(reason), qPrintable(texts[0]));
        QVERIFY2(texts[0].contains(operation == Operation::Import ? playlistPath : tempPath),
                 qPrintable(texts[0]));
        QCOMPARE(dialogs.messages[0].caption, TForm1::productTitle);
        if (outcome == Outcome::Fails) {
            QCOMPARE(after, before);
        } else {
            // Some of the new lines, each of them whole, after all of the old ones.
            QVERIFY(after.size() > before.size());
            QVERIFY(after.size() < complete.size());
            QVERIFY(complete.startsWith(after));
            QVERIFY(after.endsWith('\n'));
        }
    }

    // The list shows the file, line for line.
    const QList<QByteArray> lines = wholeLines(after);
    QCOMPARE(window.fileCount(), lines.size());
    QCOMPARE(window.playlistModel().rowCount(), lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i)
        QCOMPARE(window.playlistModel().rowText(int(i)), RowText(i, RowName(lines[i])));

    // A stopped import still counts what it added, and says how much that was.
    if (outcome == Outcome::Succeeds || operation == Operation::Import) {
        QCOMPARE(window.Label4->text(), countPrefix + QString::number(lines.size()));
    } else {
        QCOMPARE(window.Label4->text(), marker);
    }
    if (outcome != Outcome::Succeeds && operation == Operation::Import) {
        const QString added =
            QStringLiteral("Додано записів до зупинки: %1.").arg(lines.size() - 64);
        QVERIFY2(texts[0].endsWith(added), qPrintable(texts[0]));
    }

    // No temporary file is left behind; a directory in its way stays as it was.
    QCOMPARE(QFileInfo(tempPath).isDir(), failure == Failure::TempIsDirectory);
    QVERIFY(QFileInfo(tempPath).isDir() || !QFileInfo::exists(tempPath));
}

void TestFaults::outOfMemory_data()
{
    QTest::addColumn<MemoryUse>("use");
    QTest::newRow("start-up") << MemoryUse::StartUp;
    QTest::newRow("delete") << MemoryUse::Delete;
}

// The limit on the address space is set in a child process, this program run
// again for the one case: the parent checks the file it leaves behind.
void TestFaults::outOfMemory()
{
    QFETCH(MemoryUse, use);
    if (qEnvironmentVariableIsSet(memoryChildHome)) {
        runOutOfMemory(use, qgetenv(memoryChildHome));
        return;
    }
#ifdef __SANITIZE_ADDRESS__
    QSKIP("AddressSanitizer ends the process when an allocation fails, instead of throwing");
#endif

    Home home("");
    const QString playlistPath = home.filePath(PlaylistFile::fileName);
    const QByteArray before = bigPlaylist();
    writeAll(playlistPath, before);
    QVERIFY(::chmod(QFile::encodeName(playlistPath).constData(), 0640) == 0);

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(memoryChildHome), QFile::decodeName(home.path));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("outOfMemory:") + QString::fromUtf8(QTest::currentDataTag())});
    QVERIFY(child.waitForFinished(120000));
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             child.readAll().constData());

    QVERIFY(readAll(playlistPath) == before);
    QCOMPARE(QFileInfo(playlistPath).permissions(),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                 QFileDevice::WriteUser | QFileDevice::ReadGroup);
    QVERIFY(!QFileInfo::exists(home.filePath(PlaylistFile::tempFileName)));
}

// The child's side: the operation runs out of memory, the window says so and goes on.
void TestFaults::runOutOfMemory(MemoryUse use, const QByteArray &home)
{
    const QString noMemory = QStringLiteral("Недостатньо пам'яті для цієї дії.");
    RecordingDialogs dialogs;
    std::unique_ptr<TForm1> window;
    int rows = 0; // the rows the window shows afterwards
    // A long playlist is read on a worker: its failure comes afterwards.
    const auto loaded = [&] {
        return QTest::qWaitFor([&] { return !window->isListBusy(); }, 60000);
    };
    if (use == MemoryUse::StartUp) {
        const AddressSpaceLimit limit(memoryHeadroom);
        window = std::make_unique<TForm1>(std::make_unique<ScriptedMediaDevice>(), dialogs, home);
        QVERIFY(loaded());
    } else {
        window = std::make_unique<TForm1>(std::make_unique<ScriptedMediaDevice>(), dialogs, home);
        QVERIFY(loaded());
        rows = window->fileCount();
        QVERIFY(rows > 0);
        const AddressSpaceLimit limit(memoryHeadroom);
        run(Operation::Delete, *window, dialogs, {});
        // A long playlist is rewritten on a worker: its failure comes afterwards.
        const auto *removal = window->findChild<PlaylistRemovalJob *>();
        QVERIFY(removal);
        QTRY_VERIFY_WITH_TIMEOUT(!removal->isRunning(), 60000);
    }
    QCOMPARE(dialogs.texts(), QStringList{noMemory});
    QCOMPARE(dialogs.messages[0].caption, TForm1::productTitle);
    QCOMPARE(window->fileCount(), rows);
    QCOMPARE(window->playlistModel().rowCount(), rows);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

// An append that the file size limit breaks off part way: the file keeps the
// whole lines that reached it, and loses the torn end.
void TestFaults::appendBrokenOff_data()
{
    QTest::addColumn<int>("room"); // bytes the limit lets through after the old content
    QTest::addColumn<QByteArray>("after");

    // The append writes "/n/1.mp3\n/n/22.mp3\n" after "/m/a.mp3\n".
    QTest::newRow("nothing written") << 0 << QByteArray("/m/a.mp3\n");
    QTest::newRow("stops after a line end") << 9 << QByteArray("/m/a.mp3\n/n/1.mp3\n");
    QTest::newRow("stops inside a line") << 12 << QByteArray("/m/a.mp3\n/n/1.mp3\n");
    QTest::newRow("stops just before a line end") << 18 << QByteArray("/m/a.mp3\n/n/1.mp3\n");
}

void TestFaults::appendBrokenOff()
{
    QFETCH(int, room);
    QFETCH(QByteArray, after);
    Home home("");
    const QString path = home.filePath(PlaylistFile::fileName);
    writeAll(path, "/m/a.mp3\n");
    PlaylistFile playlist(home.path);
    QCOMPARE(playlist.load().names.size(), 1);

    bool failed = false;
    {
        // Past the limit a write stops short and then fails with EFBIG.
        rlimit saved;
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
        const auto restore = qScopeGuard([&] {
            ::setrlimit(RLIMIT_FSIZE, &saved);
            ::signal(SIGXFSZ, oldHandler);
        });
        const rlimit limit{rlim_t(9 + room), saved.rlim_max};
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        try {
            playlist.append({"/n/1.mp3", "/n/22.mp3"});
        } catch (const EInOutError &) {
            failed = true;
        }
    }
    QVERIFY(failed);
    QCOMPARE(readAll(path), after);
    QCOMPARE(PlaylistFile(home.path).load().names.size(), after.count('\n'));
}

QTEST_MAIN(TestFaults)
#include "tst_faults.moc"
