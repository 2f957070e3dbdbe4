// Closing the window while a deletion is being written, a folder is walked or
// moved files are looked for: the work is stopped and waited for before what
// it reads goes, and the playlist file is left whole, as it was or as the
// finished work made it.
#include "playlist/folderimportjob.h"
#include "playlist/playlistremovaljob.h"
#include "playlist/relocationjob.h"
#include "windowfixture.h"

#include <QDir>
#include <QFile>
#include <QSemaphore>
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

} // namespace

Q_DECLARE_METATYPE(Work)

class TestClosingDuringWork : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void closingStopsTheWork_data();
    void closingStopsTheWork();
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

QTEST_MAIN(TestClosingDuringWork)
#include "tst_closingduringwork.moc"
