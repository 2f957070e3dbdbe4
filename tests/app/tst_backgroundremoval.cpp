// Deleting from a long playlist: the file is rewritten on a worker while the
// window goes on, and the list takes no other edit until it is done.
#include "playlist/playlistremovaljob.h"
#include "windowfixture.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSemaphore>
#include <QTest>

namespace {

const QString countPrefix = QStringLiteral("Завантажено файлів: ");

// Holds the worker before it writes, until the test lets it go.
class HeldWorker {
public:
    explicit HeldWorker(PlaylistRemovalJob &job)
    {
        job.setWorkerHook([this] {
            m_reached.release();
            m_release.acquire();
        });
    }
    ~HeldWorker() { release(); }
    bool waitUntilHeld() { return m_reached.tryAcquire(1, 10000); }
    void release()
    {
        if (!m_released)
            m_release.release();
        m_released = true;
    }

private:
    QSemaphore m_reached;
    QSemaphore m_release;
    bool m_released = false;
};

PlaylistRemovalJob &removalJob(TForm1 &window)
{
    auto *job = window.findChild<PlaylistRemovalJob *>();
    if (!job)
        qFatal("the window has no removal job");
    job->setBackgroundBytes(0); // every deletion goes to the worker
    return *job;
}

} // namespace

class TestBackgroundRemoval : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void windowGoesOnWhileTheFileIsWritten();
    void failureLeavesListAndFileAsTheyWere();
    void smallFilesAreRewrittenAtOnce();
};

void TestBackgroundRemoval::windowGoesOnWhileTheFileIsWritten()
{
    WindowFixture fixture(WindowFixture::numberedPlaylist(5));
    TForm1 &window = *fixture.window;
    PlaylistRemovalJob &job = removalJob(window);
    HeldWorker held(job);
    const QByteArray before = fixture.playlistContent();

    window.selectRow(1);
    window.ListBox1KeyDown(Qt::Key_Delete);
    QVERIFY(held.waitUntilHeld());
    QVERIFY(job.isRunning());

    // The list is frozen for edits: a second delete, a clear, "+" do nothing.
    window.ListBox1KeyDown(Qt::Key_Delete);
    window.BitBtn1Click();
    fixture.dialogs.folderReply = QFile::encodeName(QDir::tempPath());
    window.BitBtn2Click();
    QVERIFY(!window.isImporting());
    QVERIFY(!window.BitBtn1->isEnabled());
    QVERIFY(!window.BitBtn2->isEnabled());
    QCOMPARE(fixture.playlistContent(), before);
    QCOMPARE(fixture.rows().size(), 5);

    // Playing goes on, from the rows as they are shown.
    window.selectRow(3);
    window.ListBox1DblClick();
    QCOMPARE(fixture.device->openedFile(), QByteArray("/music/4.mp3"));

    held.release();
    QTRY_VERIFY(!job.isRunning());
    QCOMPARE(fixture.playlistContent(), QByteArray("/music/1.mp3\n/music/3.mp3\n/music/4.mp3\n"
                                                   "/music/5.mp3\n"));
    QCOMPARE(fixture.rows(), (QStringList{"1. 1.mp3", "2. 3.mp3", "3. 4.mp3", "4. 5.mp3"}));
    // The row selected meanwhile keeps its entry, and the title the playing
    // entry's new number.
    QCOMPARE(window.selectedRow(), 2);
    QCOMPARE(window.applicationTitle(), QStringLiteral("3. 4.mp3"));
    QCOMPARE(window.fileCount(), 4);
    QCOMPARE(window.Label4->text(), countPrefix + QLatin1Char('4'));
    QVERIFY(window.BitBtn1->isEnabled());
    QVERIFY(window.BitBtn2->isEnabled());
    QVERIFY(fixture.dialogs.messages.isEmpty());
    QVERIFY(!QFile::exists(fixture.dir.filePath(QStringLiteral("o_temp.ini"))));

    // The file written on the worker is the window's own: the next commands
    // read it by its new line index, with no reload for a change by another program.
    window.selectRow(2);
    window.ListBox1DblClick();
    QCOMPARE(fixture.device->openedFile(), QByteArray("/music/4.mp3"));
    job.setWorkerHook({});
    window.selectRow(0);
    window.ListBox1KeyDown(Qt::Key_Delete);
    QTRY_VERIFY(!job.isRunning());
    QCOMPARE(fixture.playlistContent(), QByteArray("/music/3.mp3\n/music/4.mp3\n/music/5.mp3\n"));
    QCOMPARE(window.selectedRow(), 0);
    QVERIFY(fixture.dialogs.messages.isEmpty());
}

// A folder in the temporary file's place: the worker cannot write, the error
// names the path, and list, count and file stay as they were.
void TestBackgroundRemoval::failureLeavesListAndFileAsTheyWere()
{
    WindowFixture fixture(WindowFixture::numberedPlaylist(3));
    TForm1 &window = *fixture.window;
    PlaylistRemovalJob &job = removalJob(window);
    const QByteArray before = fixture.playlistContent();
    const QString tempPath = fixture.dir.filePath(QStringLiteral("o_temp.ini"));
    QVERIFY(QDir().mkdir(tempPath));

    window.selectRow(0);
    window.ListBox1KeyDown(Qt::Key_Delete);
    QTRY_VERIFY(!job.isRunning());
    QCOMPARE(fixture.dialogs.messages.size(), 1);
    QVERIFY2(fixture.dialogs.messages[0].text.contains(tempPath),
             qPrintable(fixture.dialogs.messages[0].text));
    QCOMPARE(fixture.playlistContent(), before);
    QCOMPARE(fixture.rows().size(), 3);
    QCOMPARE(window.fileCount(), 3);
    QVERIFY(window.BitBtn1->isEnabled());

    // Once the way is clear the same deletion goes through.
    QVERIFY(QDir().rmdir(tempPath));
    window.selectRow(0);
    window.ListBox1KeyDown(Qt::Key_Delete);
    QTRY_VERIFY(!job.isRunning());
    QCOMPARE(fixture.playlistContent(), QByteArray("/music/2.mp3\n/music/3.mp3\n"));
}

void TestBackgroundRemoval::smallFilesAreRewrittenAtOnce()
{
    WindowFixture fixture(WindowFixture::numberedPlaylist(3));
    TForm1 &window = *fixture.window;
    auto *job = window.findChild<PlaylistRemovalJob *>();
    QVERIFY(job);
    QVERIFY(!job->runsInBackground(fixture.playlistContent().size()));
    QVERIFY(job->runsInBackground(PlaylistRemovalJob::defaultBackgroundBytes));
    window.selectRow(2);
    window.ListBox1KeyDown(Qt::Key_Delete);
    QVERIFY(!job->isRunning());
    QCOMPARE(fixture.playlistContent(), QByteArray("/music/1.mp3\n/music/2.mp3\n"));
}

QTEST_MAIN(TestBackgroundRemoval)
#include "tst_backgroundremoval.moc"
