// Closing the window while a deletion is being written, a folder is walked or
// moved files are looked for: the work is stopped and waited for before what
// it reads goes, and the playlist file is left whole, as it was or as the
// finished work made it.
#include "playlist/folderimportjob.h"
#include "playlist/playlistremovaljob.h"
#include "playlist/relocationjob.h"
#include "windowfixture.h"

#include <cstdio>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

namespace {

enum class Work { Delete, Import, Relocation };

// Holds a worker a little while, as a slow disk would, so that the window
// closes while it is busy.
class SlowDisk {
public:
    std::function<void()> hook()
    {
        return [this] {
            m_reached.release();
            QSemaphore never;
            never.tryAcquire(1, 300);
        };
    }
    bool waitUntilReached() { return m_reached.tryAcquire(1, 10000); }

private:
    QSemaphore m_reached;
};

template <typename Job> Job &jobOf(TForm1 &window)
{
    auto *job = window.findChild<Job *>();
    if (!job)
        qFatal("the window has no such job");
    return *job;
}

// The child side of closingEndsTheProcessWhenTheWalkNeverReturns(): an import
// whose walk blocks for good, then the window closes. Closing ends the process
// (with 0) once the walk has not stopped within the bound; a close that came
// back would print "closed" and end with 3.
constexpr char hangingWalkVariable[] = "OSTREL_CLOSING_CHILD_HANGING_WALK";

int runHangingWalkChild()
{
    WindowFixture fixture(WindowFixture::numberedPlaylist(3));
    const QString folder = fixture.dir.filePath(QStringLiteral("music"));
    if (!QDir().mkpath(folder + QStringLiteral("/a")))
        return 2;
    fixture.dialogs.folderReply = QFile::encodeName(folder);
    QSemaphore reached;
    jobOf<FolderImportJob>(*fixture.window).setFolderProbe([&reached](const QByteArray &) {
        reached.release();
        QSemaphore never;
        never.acquire();
    });
    fixture.window->BitBtn2Click();
    if (!reached.tryAcquire(1, 10000))
        return 2;
    fixture.window.reset();
    std::printf("closed\n");
    return 3;
}

} // namespace

Q_DECLARE_METATYPE(Work)

class TestClosingDuringWork : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void closingStopsTheWork_data();
    void closingStopsTheWork();
    void closingEndsTheProcessWhenTheWalkNeverReturns();
};

void TestClosingDuringWork::closingStopsTheWork_data()
{
    QTest::addColumn<Work>("work");
    QTest::newRow("delete") << Work::Delete;
    QTest::newRow("import") << Work::Import;
    QTest::newRow("relocation") << Work::Relocation;
}

void TestClosingDuringWork::closingStopsTheWork()
{
    QFETCH(Work, work);
    WindowFixture fixture(WindowFixture::numberedPlaylist(2000));
    const QByteArray before = fixture.playlistContent();
    QCOMPARE(before.count('\n'), 2000);
    QVERIFY(fixture.dialogs.texts().isEmpty());
    const QString folder = fixture.dir.filePath(QStringLiteral("music"));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/a/b")));
    for (const QString &name :
         {QStringLiteral("/1.mp3"), QStringLiteral("/a/2.mp3"), QStringLiteral("/a/b/3.mp3")}) {
        QFile file(folder + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    fixture.dialogs.folderReply = QFile::encodeName(folder);

    TForm1 &window = *fixture.window;
    SlowDisk disk;
    switch (work) {
    case Work::Delete: {
        auto &job = jobOf<PlaylistRemovalJob>(window);
        job.setBackgroundBytes(0);
        job.setWorkerHook(disk.hook());
        window.selectRow(1);
        window.ListBox1KeyDown(Qt::Key_Delete);
        break;
    }
    case Work::Import:
        jobOf<FolderImportJob>(window).setFolderProbe(
            [hook = disk.hook()](const QByteArray &) { hook(); });
        window.BitBtn2Click();
        break;
    case Work::Relocation:
        jobOf<RelocationJob>(window).setWorkerHook(disk.hook());
        window.FindMovedItemClick();
        break;
    }
    QVERIFY(disk.waitUntilReached());
    fixture.window.reset();

    // Whole: every line ends, and the lines kept are the old ones. The deletion
    // was stopped before its worker wrote a line: the file is exactly the old one.
    const QByteArray after = fixture.playlistContent();
    QVERIFY(after.endsWith('\n'));
    if (work == Work::Delete) {
        QCOMPARE(after, before);
        QVERIFY(!QFile::exists(fixture.dir.filePath(QStringLiteral("o_temp.ini"))));
    } else {
        QVERIFY(after.startsWith(before));
    }
}

// A walk stuck in a folder that never answers: the window stops it, waits the
// bound, and then ends the process rather than free what the walk still reads.
void TestClosingDuringWork::closingEndsTheProcessWhenTheWalkNeverReturns()
{
    // The child ends without running its destructors, so its fixture folder
    // would stay; it makes that folder in one of ours, which goes with this test.
    const QTemporaryDir childTemp;
    QVERIFY(childTemp.isValid());
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(hangingWalkVariable), QStringLiteral("1"));
    environment.insert(QStringLiteral("TMPDIR"), childTemp.path());
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted());
    const bool ended = child.waitForFinished(20000);
    if (!ended) {
        child.kill();
        child.waitForFinished(5000);
    }
    QVERIFY2(ended, "the process was still running 20 s after the close");
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.readAllStandardOutput(), QByteArray());
    QCOMPARE(child.exitCode(), 0);
    // The bound, and the start of a window, but not much more.
    QVERIFY2(clock.elapsed() < TForm1::closingBound.count() + 8000,
             qPrintable(QString::number(clock.elapsed())));
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(hangingWalkVariable))
        return runHangingWalkChild();
    TestClosingDuringWork test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_closingduringwork.moc"
