// The "+" import and the file-type choice, through the main window.
#include "filetype/tform3.h"
#include "playlist/folderimportjob.h"
#include "playlist/playlistmodel.h"
#include "playlist/playlistremovaljob.h"
#include "playlist/rowtext.h"
#include "windowfixture.h"

#include <climits>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <sys/mount.h>
#include <unistd.h>

namespace {

const QString countPrefix = QStringLiteral("Завантажено файлів: ");

void makeFile(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot create %s", qPrintable(path));
}

// A small music folder: files of two types, a subfolder, and a folder whose
// name holds a full stop.
class MusicTree {
public:
    MusicTree()
    {
        for (const char *name : {"10 b.mp3", "2 a.MP3", "x.wma", "sub/c.mp3", "Vol. 2/d.mp3"})
            makeFile(dir.filePath(QString::fromUtf8(name)));
    }
    QByteArray path(const char *relative = "") const
    {
        const QByteArray root = QFile::encodeName(dir.path());
        return *relative ? root + '/' + relative : root;
    }
    QTemporaryDir dir;
};

void waitForImport(const TForm1 &window)
{
    // A deadline, not a measure: the sanitizer build on a busy machine needs well over 10 s.
    QTRY_VERIFY_WITH_TIMEOUT(!window.isImporting(), 60000);
}

// What a walk can break off on.
enum class WalkFailure { InOutError, OutOfMemory, OtherException, NotAnException };

[[noreturn]] void throwFailure(WalkFailure failure)
{
    switch (failure) {
    case WalkFailure::InOutError:
        throw EInOutError(QStringLiteral("Cannot list the folder \"/m/x\": Input/output error"));
    case WalkFailure::OutOfMemory:
        throw std::bad_alloc();
    case WalkFailure::OtherException:
        throw std::runtime_error("the walk broke down");
    case WalkFailure::NotAnException:
        throw 42;
    }
    Q_UNREACHABLE();
}

} // namespace

class TestImport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void importAppendsInOrder();
    void cancelledPickerChangesNothing();
    void folderThatCannotBeEntered();
    void fileTypeChoice_data();
    void fileTypeChoice();
    void fullDiskKeepsListAndFileInStep();
    void walkFailureEndsImport_data();
    void walkFailureEndsImport();
    void rowsOfLongImportArriveInFewSteps();
    void deleteDuringImportIsWrittenInTheBackground();

private:
    QString m_startDir;
};

void TestImport::init()
{
    m_startDir = QDir::currentPath();
}

void TestImport::cleanup()
{
    QDir::setCurrent(m_startDir);
}

void TestImport::importAppendsInOrder()
{
    MusicTree tree;
    WindowFixture fixture("/old/z.mp3\n");
    TForm1 &window = *fixture.window;
    fixture.dialogs.folderReply = tree.path();

    window.BitBtn2->click();
    QVERIFY(!window.BitBtn2->isEnabled());
    waitForImport(window);

    QCOMPARE(fixture.dialogs.prompts, QStringList{QStringLiteral("Оберіть теку")});
    const QByteArray expected = "/old/z.mp3\n" + tree.path("2 a.MP3") + '\n' +
                                tree.path("10 b.mp3") + '\n' + tree.path("sub/c.mp3") + '\n' +
                                tree.path("Vol. 2/d.mp3") + '\n';
    QCOMPARE(fixture.playlistContent(), expected);
    QCOMPARE(fixture.rows(),
             (QStringList{"1. z.mp3", "2. 2 a.MP3", "3. 10 b.mp3", "4. c.mp3", "5. d.mp3"}));
    QCOMPARE(window.fileCount(), 5);
    QCOMPARE(window.Label4->text(), countPrefix + QLatin1Char('5'));
    QCOMPARE(QDir::currentPath(), tree.dir.path());
    QVERIFY(window.BitBtn2->isEnabled());
    QVERIFY(fixture.dialogs.messages.isEmpty());

    // The second import appends everything again, and the entries play.
    window.BitBtn2->click();
    waitForImport(window);
    QCOMPARE(window.fileCount(), 9);
    QCOMPARE(fixture.rows().last(), QStringLiteral("9. d.mp3"));
    window.selectRow(8);
    window.ListBox1DblClick();
    QCOMPARE(fixture.device->openedFile(), tree.path("Vol. 2/d.mp3"));
}

void TestImport::cancelledPickerChangesNothing()
{
    WindowFixture fixture("/m/a.mp3\n");
    TForm1 &window = *fixture.window;
    window.Label4->setText(QStringLiteral("marker"));
    window.BitBtn2->click();
    QVERIFY(!window.isImporting());
    QCOMPARE(window.Label4->text(), QStringLiteral("marker"));
    QCOMPARE(fixture.playlistContent(), QByteArray("/m/a.mp3\n"));
}

void TestImport::folderThatCannotBeEntered()
{
    MusicTree tree;
    WindowFixture fixture;
    fixture.dialogs.messages.clear();
    TForm1 &window = *fixture.window;
    fixture.dialogs.folderReply = tree.path("10 b.mp3"); // a file, not a folder
    window.BitBtn2->click();
    QVERIFY(!window.isImporting());
    QCOMPARE(fixture.dialogs.messages.size(), 1);
    QVERIFY2(fixture.dialogs.messages[0].text.contains(QStringLiteral("Not a directory")),
             qPrintable(fixture.dialogs.messages[0].text));
    QCOMPARE(fixture.playlistContent(), QByteArray());
    QCOMPARE(window.Label4->text(), QString());
}

void TestImport::fileTypeChoice_data()
{
    QTest::addColumn<int>("item"); // -1: the dialog is closed without a choice
    QTest::addColumn<QStringList>("rows");

    QTest::newRow("default") << -1
                             << QStringList{"1. 2 a.MP3", "2. 10 b.mp3", "3. c.mp3", "4. d.mp3"};
    QTest::newRow("*.wma") << 1 << QStringList{"1. x.wma"};
    QTest::newRow("*.wav [demo]") << 2 << QStringList();
}

void TestImport::fileTypeChoice()
{
    QFETCH(int, item);
    QFETCH(QStringList, rows);

    MusicTree tree;
    WindowFixture fixture("/m/a.mp3\n");
    TForm1 &window = *fixture.window;
    window.BitBtn1->click(); // start from an empty playlist
    window.BitBtn5->click();
    QVERIFY(window.Form3->isVisible());
    if (item >= 0) {
        window.Form3->ComboBox1->setCurrentIndex(item);
        window.Form3->Button1->click();
    } else {
        window.Form3->close();
    }
    QVERIFY(!window.Form3->isVisible());

    fixture.dialogs.folderReply = tree.path();
    window.BitBtn2->click();
    waitForImport(window);
    QCOMPARE(fixture.rows(), rows);
    QCOMPARE(window.Label4->text(), countPrefix + QString::number(rows.size()));
}

// The playlist lives on a filesystem that fills up half way through the
// import: the import stops with the error report, and every row has its line.
void TestImport::fullDiskKeepsListAndFileInStep()
{
    if (::geteuid() != 0)
        QSKIP("mounting a small tmpfs needs root");
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QByteArray homePath = QFile::encodeName(home.path());
    if (::mount("tmpfs", homePath.constData(), "tmpfs", 0, "size=8k") != 0)
        QSKIP("cannot mount a tmpfs here");
    const auto unmount = qScopeGuard([&] { ::umount2(homePath.constData(), MNT_DETACH); });

    QTemporaryDir music;
    const QString longName(150, QLatin1Char('n'));
    for (int i = 0; i < 200; ++i)
        makeFile(music.filePath(QStringLiteral("%1 %2.mp3").arg(i).arg(longName)));

    RecordingDialogs dialogs;
    TForm1 window(std::make_unique<ScriptedMediaDevice>(), dialogs, homePath);
    auto *job = window.findChild<FolderImportJob *>();
    QVERIFY(job);
    job->setBatching(0, 1, 1); // one path a batch: the disk fills after many of them
    dialogs.messages.clear();
    dialogs.folderReply = QFile::encodeName(music.path());
    window.BitBtn2->click();
    waitForImport(window);

    QCOMPARE(dialogs.messages.size(), 1);
    QVERIFY2(dialogs.messages[0].text.contains(QStringLiteral("No space left on device")),
             qPrintable(dialogs.messages[0].text));
    QFile file(home.filePath(QStringLiteral("o_playlist.ini")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    QCOMPARE(lines.last(), QByteArray()); // only whole lines
    QCOMPARE(window.fileCount(), lines.size() - 1);
    QCOMPARE(window.playlistModel().rowCount(), lines.size() - 1);
    QVERIFY(window.fileCount() > 0);
    QVERIFY(window.fileCount() < 200);
    // The report counts the lines of every batch appended before the disk filled.
    const QString added = QStringLiteral("Додано записів до зупинки: %1.").arg(lines.size() - 1);
    QVERIFY2(dialogs.messages[0].text.endsWith(added), qPrintable(dialogs.messages[0].text));
    QCOMPARE(window.playlistModel().rowText(window.fileCount() - 1),
             RowText(window.fileCount() - 1, RowName(lines[window.fileCount() - 1])));
}

void TestImport::walkFailureEndsImport_data()
{
    QTest::addColumn<WalkFailure>("failure");
    QTest::addColumn<QString>("report");

    QTest::newRow("input/output error")
        << WalkFailure::InOutError
        << QStringLiteral("Cannot list the folder \"/m/x\": Input/output error\n"
                          "Додано записів до зупинки: 3.");
    QTest::newRow("out of memory")
        << WalkFailure::OutOfMemory << QStringLiteral("Недостатньо пам'яті для цієї дії.");
    QTest::newRow("other exception")
        << WalkFailure::OtherException << QStringLiteral("the walk broke down");
    QTest::newRow("not an exception")
        << WalkFailure::NotAnException << QStringLiteral("Дію перервано невідомою помилкою.");
}

// The worker thread breaks off at the last folder: the import ends with one
// error report, what was found before stays in the file, the list and the
// count, and the next import runs as usual.
void TestImport::walkFailureEndsImport()
{
    QFETCH(WalkFailure, failure);
    QFETCH(QString, report);

    MusicTree tree;
    WindowFixture fixture("/old/z.mp3\n");
    TForm1 &window = *fixture.window;
    auto *job = window.findChild<FolderImportJob *>();
    QVERIFY(job);
    job->setBatching(0, 1, 2000); // every path goes over as soon as it is found
    const QByteArray failingFolder = tree.path("Vol. 2");
    job->setFolderProbe([&](const QByteArray &folder) {
        if (folder == failingFolder)
            throwFailure(failure);
    });
    QSignalSpy finished(job, &FolderImportJob::finished);
    window.Label4->setText(QStringLiteral("marker"));

    fixture.dialogs.folderReply = tree.path();
    window.BitBtn2->click();
    waitForImport(window);
    QTest::qWait(50); // room for a second finished() that must not come

    QCOMPARE(finished.count(), 1);
    QVERIFY(finished[0][0].value<FolderWalkSummary>().failure);
    QCOMPARE(fixture.dialogs.texts(), QStringList{report});
    QCOMPARE(fixture.dialogs.messages[0].caption, TForm1::productTitle);
    const QByteArray foundBefore = "/old/z.mp3\n" + tree.path("2 a.MP3") + '\n' +
                                   tree.path("10 b.mp3") + '\n' + tree.path("sub/c.mp3") + '\n';
    QCOMPARE(fixture.playlistContent(), foundBefore);
    QCOMPARE(fixture.rows(), (QStringList{"1. z.mp3", "2. 2 a.MP3", "3. 10 b.mp3", "4. c.mp3"}));
    QCOMPARE(window.fileCount(), 4);
    QCOMPARE(window.Label4->text(), countPrefix + QLatin1Char('4'));
    QVERIFY(window.BitBtn2->isEnabled());

    job->setFolderProbe({});
    window.BitBtn2->click();
    waitForImport(window);
    QCOMPARE(finished.count(), 2);
    QCOMPARE(fixture.dialogs.messages.size(), 1);
    QCOMPARE(window.fileCount(), 8);
    QCOMPARE(window.Label4->text(), countPrefix + QLatin1Char('8'));
}

// A Delete while an import runs is written in the background, as any long
// deletion is; what the walk finds meanwhile waits, and follows the new file.
void TestImport::deleteDuringImportIsWrittenInTheBackground()
{
    MusicTree tree;
    QSemaphore walkGoesOn;
    QSemaphore removalReached;
    QSemaphore removalGoesOn;
    WindowFixture fixture(WindowFixture::numberedPlaylist(3));
    const auto release = qScopeGuard([&] {
        walkGoesOn.release(100);
        removalGoesOn.release(100);
    });
    TForm1 &window = *fixture.window;
    auto *job = window.findChild<FolderImportJob *>();
    auto *removal = window.findChild<PlaylistRemovalJob *>();
    QVERIFY(job && removal);
    job->setBatching(0, 1, 1);
    bool held = false; // the worker's own
    job->setFolderProbe([&](const QByteArray &) {
        if (!std::exchange(held, true))
            walkGoesOn.acquire();
    });
    removal->setBackgroundBytes(0);
    removal->setWorkerHook([&] {
        removalReached.release();
        removalGoesOn.acquire();
    });
    QSignalSpy walked(job, &FolderImportJob::finished);

    fixture.dialogs.folderReply = tree.path();
    window.BitBtn2->click();
    QVERIFY(window.isImporting());
    window.selectRow(1);
    window.ListBox1KeyDown(Qt::Key_Delete);
    QVERIFY(removal->isRunning());
    QVERIFY(removalReached.tryAcquire(1, 10000));
    walkGoesOn.release();
    QTRY_COMPARE_WITH_TIMEOUT(walked.size(), 1, 10000);
    QVERIFY(window.isImporting()); // its finds wait for the deletion
    QCOMPARE(fixture.playlistContent(), WindowFixture::numberedPlaylist(3));

    removalGoesOn.release();
    waitForImport(window);
    const QByteArray expected = "/music/1.mp3\n/music/3.mp3\n" + tree.path("2 a.MP3") + '\n' +
                                tree.path("10 b.mp3") + '\n' + tree.path("sub/c.mp3") + '\n' +
                                tree.path("Vol. 2/d.mp3") + '\n';
    QCOMPARE(fixture.playlistContent(), expected);
    QCOMPARE(fixture.rows(), (QStringList{"1. 1.mp3", "2. 3.mp3", "3. 2 a.MP3", "4. 10 b.mp3",
                                          "5. c.mp3", "6. d.mp3"}));
    QCOMPARE(window.Label4->text(), countPrefix + QLatin1Char('6'));
    QVERIFY(window.BitBtn2->isEnabled());
    QVERIFY(fixture.dialogs.messages.isEmpty());
}

QTEST_MAIN(TestImport)
#include "tst_import.moc"

// The list lays every row out again after each insert: an import handing over
// thousands of small batches must not insert its rows batch by batch (that grew
// quadratic on large trees), yet the old rows stay and the new ones follow the
// file, in order.
void TestImport::rowsOfLongImportArriveInFewSteps()
{
    QTemporaryDir music;
    constexpr int kFiles = 3000;
    for (int i = 0; i < kFiles; ++i)
        makeFile(music.filePath(QStringLiteral("f%1/%2.mp3").arg(i / 100).arg(i)));
    WindowFixture fixture("/old/z.mp3\n");
    TForm1 &window = *fixture.window;
    auto *job = window.findChild<FolderImportJob *>();
    QVERIFY(job);
    job->setBatching(0, 1, 1); // each path on its own: thousands of deliveries
    QSignalSpy found(job, &FolderImportJob::found);
    QSignalSpy inserted(&window.playlistModel(), &QAbstractItemModel::rowsInserted);
    int smallestRowCount = INT_MAX;
    connect(job, &FolderImportJob::found, this, [&] {
        smallestRowCount = std::min(smallestRowCount, window.playlistModel().rowCount());
    });

    fixture.dialogs.folderReply = QFile::encodeName(music.path());
    window.BitBtn2->click();
    waitForImport(window);

    QCOMPARE(found.count(), kFiles);
    QCOMPARE(smallestRowCount, 1);
    QVERIFY2(inserted.count() * 20 < found.count(),
             qPrintable(QStringLiteral("%1 inserts").arg(inserted.count())));
    QCOMPARE(window.fileCount(), kFiles + 1);
    QCOMPARE(fixture.rows().size(), kFiles + 1);
    const QList<QByteArray> lines = fixture.playlistContent().split('\n');
    for (int row = 0; row <= kFiles; ++row)
        QCOMPARE(fixture.rows()[row],
                 QStringLiteral("%1. %2").arg(row + 1).arg(QString::fromUtf8(RowName(lines[row]))));
}
