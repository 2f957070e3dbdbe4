// What an import appends reaches the disk from a worker: the window's thread
// never waits in fdatasync(), the import ends only once its last line is on
// the disk, and a flush that fails stops the import with a report. This
// program stands in front of the C library's fdatasync(), so that it sees
// every call the player makes, can hold them and can make them fail.
#include "playlist/folderimportjob.h"
#include "windowfixture.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <dlfcn.h>
#include <mutex>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

namespace {

const QString countPrefix = QStringLiteral("Завантажено файлів: ");
const char *const markAttribute = "user.ostrel.append-from";

// What the stand-in sees and does; set by the test before the window starts.
struct FlushProbe {
    std::mutex mutex;
    std::condition_variable released;
    std::thread::id windowThread;
    ino_t playlistInode = 0; // 0: no file watched
    bool held = false;       // flushes of the playlist wait while set
    int failWith = 0;        // errno the flushes of the playlist fail with
    int onWindowThread = 0;
    int elsewhere = 0;
    qint64 lastFlushedSize = -1; // the playlist's size at its last flush

    void reset(ino_t inode)
    {
        const std::lock_guard lock(mutex);
        windowThread = std::this_thread::get_id();
        playlistInode = inode;
        held = false;
        failWith = 0;
        onWindowThread = 0;
        elsewhere = 0;
        lastFlushedSize = -1;
    }
    void hold(bool on)
    {
        {
            const std::lock_guard lock(mutex);
            held = on;
        }
        released.notify_all();
    }
};

FlushProbe probe;

} // namespace

extern "C" int fdatasync(int fd)
{
    using Real = int (*)(int);
    static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "fdatasync"));
    struct stat info;
    std::unique_lock lock(probe.mutex);
    if (probe.playlistInode == 0 || ::fstat(fd, &info) != 0 || info.st_ino != probe.playlistInode)
        return real(fd);
    const bool onWindowThread = std::this_thread::get_id() == probe.windowThread;
    ++(onWindowThread ? probe.onWindowThread : probe.elsewhere);
    if (!onWindowThread) // a window held here would hold the test too
        probe.released.wait(lock, [] { return !probe.held; });
    probe.lastFlushedSize = info.st_size;
    if (probe.failWith != 0) {
        errno = probe.failWith;
        return -1;
    }
    return real(fd);
}

namespace {

void makeFile(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot create %s", qPrintable(path));
}

ino_t inodeOf(const QByteArray &path)
{
    struct stat info;
    return ::stat(path.constData(), &info) == 0 ? info.st_ino : 0;
}

qint64 sizeOf(const QByteArray &path)
{
    struct stat info;
    return ::stat(path.constData(), &info) == 0 ? qint64(info.st_size) : -1;
}

// A folder import hands its files over seven at a time: 300 files make more
// batches than may wait for the disk, 12 make two. An .m3u is appended in
// slices of 20,000 entries: 45,000 make three.
enum class Source { Folder, SmallFolder, M3u };
constexpr int m3uEntries = 45000;
constexpr int sliceEntries = 20000;

class Import {
public:
    explicit Import(Source source, int m3uLength = m3uEntries) : m_source(source)
    {
        if (source != Source::M3u) {
            m_entries = source == Source::Folder ? 300 : 12;
            for (int i = 0; i < m_entries; ++i)
                makeFile(m_dir.filePath(QStringLiteral("f%1/%2.mp3").arg(i / 10).arg(i)));
            return;
        }
        QByteArray content = "#EXTM3U\n";
        for (int i = 0; i < m3uLength; ++i)
            content += "/m/" + QByteArray::number(100000 + i) + ".mp3\n";
        QFile file(m_dir.filePath(QStringLiteral("list.m3u")));
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            qFatal("cannot write the .m3u");
        m_entries = m3uLength;
    }
    int entries() const { return m_entries; }
    void start(WindowFixture &fixture) const
    {
        TForm1 &window = *fixture.window;
        if (m_source != Source::M3u) {
            window.findChild<FolderImportJob *>()->setBatching(0, 1, 7);
            fixture.dialogs.folderReply = QFile::encodeName(m_dir.path());
            window.BitBtn2Click();
        } else {
            fixture.dialogs.openFileReply = QFile::encodeName(m_dir.filePath("list.m3u"));
            window.AddPlaylistItemClick();
        }
    }

private:
    Source m_source;
    QTemporaryDir m_dir;
    int m_entries = 0;
};

void waitForImport(const TForm1 &window)
{
    // A deadline, not a measure: the sanitizer build on a busy machine is slow.
    QTRY_VERIFY_WITH_TIMEOUT(!window.isImporting(), 60000);
}

} // namespace

class TestImportFlush : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void flushedOnAWorkerBeforeTheEnd_data();
    void flushedOnAWorkerBeforeTheEnd();
    void failedFlushStopsTheImport_data();
    void failedFlushStopsTheImport();
    void oneSliceATurn();
};

void TestImportFlush::cleanup()
{
    probe.reset(0);
}

void TestImportFlush::flushedOnAWorkerBeforeTheEnd_data()
{
    QTest::addColumn<Source>("source");
    QTest::newRow("folder") << Source::Folder;
    QTest::newRow("folder, two batches") << Source::SmallFolder;
    QTest::newRow("m3u") << Source::M3u;
}

// The flushes are held: the rows come, the window goes on, and the import
// stays running (its report unsaid) with the append's mark on the file,
// until the disk has the last line.
void TestImportFlush::flushedOnAWorkerBeforeTheEnd()
{
    QFETCH(Source, source);
    const Import import(source);
    WindowFixture fixture("/old/z.mp3\n");
    TForm1 &window = *fixture.window;
    const QByteArray playlist = fixture.playlistPath();
    probe.reset(inodeOf(playlist));
    probe.hold(true);
    const auto release = qScopeGuard([] { probe.hold(false); });

    import.start(fixture);
    QVERIFY(window.isImporting());
    QTRY_VERIFY_WITH_TIMEOUT(window.fileCount() > 1, 30000);
    QTest::qWait(300); // the walk or the slices go as far as the held disk lets them
    QVERIFY(window.isImporting());
    QVERIFY(fixture.dialogs.messages.isEmpty());
    const bool attributes = ::getxattr(playlist.constData(), markAttribute, nullptr, 0) >= 0;
    QVERIFY2(attributes || errno == ENOTSUP, "no mark on the file while its flush is held");

    probe.hold(false);
    waitForImport(window);
    QCOMPARE(window.fileCount(), 1 + import.entries());
    QCOMPARE(window.Label4->text(), countPrefix + QString::number(1 + import.entries()));
    {
        const std::lock_guard lock(probe.mutex);
        QCOMPARE(probe.onWindowThread, 0);
        QVERIFY(probe.elsewhere > 0);
        QCOMPARE(probe.lastFlushedSize, sizeOf(playlist));
    }
    if (attributes)
        QVERIFY(::getxattr(playlist.constData(), markAttribute, nullptr, 0) < 0);
    const QStringList expected = source == Source::M3u
                                     ? QStringList{QStringLiteral("Додано записів: 45000.")}
                                     : QStringList{};
    QCOMPARE(fixture.dialogs.texts(), expected);
}

void TestImportFlush::failedFlushStopsTheImport_data()
{
    flushedOnAWorkerBeforeTheEnd_data();
}

// The disk fails every flush: one report, with what was added, the import
// stops, and the rows and the count show the lines the file holds.
void TestImportFlush::failedFlushStopsTheImport()
{
    QFETCH(Source, source);
    const Import import(source);
    WindowFixture fixture("/old/z.mp3\n");
    TForm1 &window = *fixture.window;
    const QByteArray playlist = fixture.playlistPath();
    probe.reset(inodeOf(playlist));
    {
        const std::lock_guard lock(probe.mutex);
        probe.failWith = EIO;
    }

    import.start(fixture);
    waitForImport(window);
    QTest::qWait(100); // room for a second report that must not come

    QCOMPARE(fixture.dialogs.messages.size(), 1);
    const QString text = fixture.dialogs.messages[0].text;
    const QRegularExpression report(
        QStringLiteral("^Не вдалося записати на диск плейліст \"%1\": Input/output error\n"
                       "Додано записів до зупинки: (\\d+)\\.$")
            .arg(QRegularExpression::escape(QString::fromUtf8(playlist))));
    const QRegularExpressionMatch match = report.match(text);
    QVERIFY2(match.hasMatch(), qPrintable(text));
    const int lines = int(fixture.playlistContent().count('\n'));
    QVERIFY(lines > 1);
    QCOMPARE(match.captured(1).toInt(), lines - 1);
    QCOMPARE(window.fileCount(), lines);
    QCOMPARE(fixture.rows().size(), lines);
    QCOMPARE(window.Label4->text(), countPrefix + QString::number(lines));
    QVERIFY(window.BitBtn2->isEnabled());
}

// Each answer of the disk lets the slices go on without a second line of
// them: the event loop turns between every two slices.
void TestImportFlush::oneSliceATurn()
{
    const Import import(Source::M3u, 10 * sliceEntries);
    WindowFixture fixture("/old/z.mp3\n");
    TForm1 &window = *fixture.window;
    const QByteArray playlist = fixture.playlistPath();
    qint64 lastSize = sizeOf(playlist);
    qint64 mostInATurn = 0;
    QTimer turns;
    turns.setInterval(0);
    connect(&turns, &QTimer::timeout, this, [&] {
        const qint64 size = sizeOf(playlist);
        mostInATurn = std::max(mostInATurn, size - lastSize);
        lastSize = size;
    });
    turns.start();
    import.start(fixture);
    waitForImport(window);
    QCOMPARE(window.fileCount(), 1 + import.entries());
    // Every line is "/m/1NNNNN.mp3\n", 14 bytes.
    QCOMPARE(mostInATurn, qint64(sliceEntries * 14));
}

QTEST_MAIN(TestImportFlush)
#include "tst_importflush.moc"
