// The player killed (SIGKILL) in the middle of a 20,000-file import: the next
// start finds a playlist of whole lines only, each an existing file, and
// loads it. The player runs as a child process: this program started again
// with --import-child opens a window on the scripted device and imports.
// The same again and again on a file system that keeps no user extended
// attributes, where the append's mark goes into a file beside the playlist.
#include "folderwithoutxattrs.h"
#include "playlist/folderimportjob.h"
#include "playlist/playlistfile.h"
#include "playlist/playlistmodel.h"
#include "playlist/rowtext.h"
#include "recordingdialogs.h"
#include "scripteddevice.h"

#include "app/tform1.h"

#include <cerrno>
#include <csignal>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

constexpr int folders = 20;
constexpr int filesPerFolder = 1000;
constexpr int musicFiles = folders * filesPerFolder;

// The child: the window imports `music` into the playlist in `home`, and the
// program ends when the import has.
int runImportChild(int argc, char **argv)
{
    QApplication app(argc, argv);
    RecordingDialogs dialogs;
    TForm1 window(std::make_unique<ScriptedMediaDevice>(), dialogs, QByteArray(argv[2]));
    dialogs.folderReply = argv[3];
    // Few, large batches: the kill then most often comes in the middle of a
    // write, the case that can leave part of a line behind.
    auto *job = window.findChild<FolderImportJob *>();
    if (!job)
        return 4;
    job->setBatching(50, 20000, 20000);
    window.BitBtn2->click();
    if (!window.isImporting())
        return 2;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (!window.isImporting())
            app.exit(dialogs.messages.isEmpty() ? 0 : 3);
    });
    poll.start(10);
    return app.exec();
}

// Runs this process at a higher priority for as long as it lives, where it
// may (root may): a busy machine must not keep the watcher off the processor
// while the player writes, or the kill comes only after the import's end.
class RaisedPriority {
public:
    RaisedPriority()
    {
        errno = 0;
        m_before = ::getpriority(PRIO_PROCESS, 0);
        m_raised = errno == 0 && ::setpriority(PRIO_PROCESS, 0, -10) == 0;
    }
    ~RaisedPriority()
    {
        if (m_raised)
            ::setpriority(PRIO_PROCESS, 0, m_before);
    }
    RaisedPriority(const RaisedPriority &) = delete;
    RaisedPriority &operator=(const RaisedPriority &) = delete;

private:
    int m_before = 0;
    bool m_raised = false;
};

qint64 fileSize(const QByteArray &path)
{
    struct stat info;
    return ::stat(path.constData(), &info) == 0 ? qint64(info.st_size) : -1;
}

} // namespace

class TestCrashSafety : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void killedDuringImport_data();
    void killedDuringImport();
    void killedDuringImportWithoutXattrs();

private:
    // Starts an import into `home`, kills it once the playlist has grown to
    // `fraction` of its complete size, then starts a window on what is left.
    // True when the kill came before the import had written every line.
    bool killAndRestart(const QByteArray &home, double fraction);
    static void verifyRestart(const QByteArray &home, qint64 mark);

    QTemporaryDir m_musicDir;
    QByteArray m_music;
    qint64 m_completeSize = 0; // of the playlist after the whole import
    QString m_startDir;
};

void TestCrashSafety::initTestCase()
{
    QVERIFY(m_musicDir.isValid());
    m_music = QFile::encodeName(m_musicDir.path());
    for (int folder = 0; folder < folders; ++folder) {
        const QByteArray dir = m_music + "/folder " + QByteArray::number(folder);
        QVERIFY(QDir().mkdir(QFile::decodeName(dir)));
        for (int i = 0; i < filesPerFolder; ++i) {
            const QByteArray path = dir + "/track " + QByteArray::number(i) + ".mp3";
            QFile file(QFile::decodeName(path));
            QVERIFY(file.open(QIODevice::WriteOnly));
            m_completeSize += path.size() + 1;
        }
    }
}

void TestCrashSafety::init()
{
    m_startDir = QDir::currentPath();
}

void TestCrashSafety::cleanup()
{
    QDir::setCurrent(m_startDir);
}

void TestCrashSafety::killedDuringImport_data()
{
    QTest::addColumn<double>("fraction"); // of the import done when the kill comes
    QTest::newRow("a quarter") << 0.25;
    QTest::newRow("half way") << 0.5;
    QTest::newRow("three quarters") << 0.75;
}

void TestCrashSafety::killedDuringImport()
{
    QFETCH(double, fraction);
    // A kill that comes only after the import's end shows nothing: try again.
    bool killedBeforeTheEnd = false;
    for (int attempt = 0; attempt < 5 && !killedBeforeTheEnd; ++attempt) {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        killedBeforeTheEnd = killAndRestart(QFile::encodeName(home.path()), fraction);
        if (QTest::currentTestFailed())
            return;
    }
    QVERIFY2(killedBeforeTheEnd, "the import had ended before the kill, five times");
}

// Thirty kills, spread over the import: the torn end a kill in the middle of
// a write leaves must be cut off there too.
void TestCrashSafety::killedDuringImportWithoutXattrs()
{
    const FolderWithoutXattrs folder;
    if (!folder.isValid())
        QSKIP(folder.skipReason().constData());
    constexpr int kills = 30;
    int killedBeforeTheEnd = 0;
    for (int i = 0; i < kills; ++i) {
        const QByteArray home = folder.path() + "/run " + QByteArray::number(i);
        QVERIFY(QDir().mkdir(QFile::decodeName(home)));
        killedBeforeTheEnd += killAndRestart(home, (i + 0.5) / kills) ? 1 : 0;
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(QStringLiteral("after kill %1 of %2").arg(i + 1).arg(kills)));
    }
    qInfo("%d of %d kills came before the import had ended", killedBeforeTheEnd, kills);
    QVERIFY(killedBeforeTheEnd >= kills / 2);
}

bool TestCrashSafety::killAndRestart(const QByteArray &homePath, double fraction)
{
    const QByteArray playlistPath = homePath + '/' + PlaylistFile::fileName;

    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--import-child"), QFile::decodeName(homePath),
                 QFile::decodeName(m_music)});
    [&] { QVERIFY(child.waitForStarted()); }();
    if (QTest::currentTestFailed())
        return false;

    // Kill the moment the file has grown past the mark: most likely while a
    // batch of lines is being written.
    const qint64 mark = qint64(double(m_completeSize) * fraction);
    const RaisedPriority watching;
    QElapsedTimer waited;
    waited.start();
    while (fileSize(playlistPath) < mark) {
        if (child.state() != QProcess::Running || child.waitForFinished(0)) {
            [] { QFAIL("the import ended before it could be killed"); }();
            return false;
        }
        if (waited.elapsed() > 60000) {
            [] { QFAIL("the playlist does not grow"); }();
            return false;
        }
    }
    [&] {
        QCOMPARE(::kill(pid_t(child.processId()), SIGKILL), 0);
        QVERIFY(child.waitForFinished(10000));
        // Near the end the import may finish between the size check and
        // the kill; then it must have written the whole list.
        if (child.exitStatus() == QProcess::NormalExit)
            QCOMPARE(fileSize(playlistPath), m_completeSize);
        else
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    }();
    const bool beforeTheEnd = fileSize(playlistPath) < m_completeSize;
    if (!QTest::currentTestFailed())
        verifyRestart(homePath, mark);
    return beforeTheEnd;
}

// The next start: whole lines only, each a file the import found, each once,
// and the window shows and plays them.
void TestCrashSafety::verifyRestart(const QByteArray &homePath, qint64 mark)
{
    const QByteArray playlistPath = homePath + '/' + PlaylistFile::fileName;
    RecordingDialogs dialogs;
    TForm1 window(std::make_unique<ScriptedMediaDevice>(), dialogs, homePath);
    QFile file(QFile::decodeName(playlistPath));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    QVERIFY(content.size() >= mark - 200);
    QVERIFY2(content.endsWith('\n'), content.right(80).constData());
    QList<QByteArray> lines = content.split('\n');
    lines.removeLast();
    QSet<QByteArray> seen;
    for (const QByteArray &line : lines) {
        QVERIFY2(QFileInfo(QFile::decodeName(line)).isFile(), line.constData());
        QVERIFY2(!seen.contains(line), line.constData());
        seen.insert(line);
    }
    QVERIFY(!QFileInfo::exists(QFile::decodeName(homePath + '/' + AppendMark::fileName)));

    QVERIFY(dialogs.messages.isEmpty());
    QCOMPARE(window.fileCount(), lines.size());
    QCOMPARE(window.playlistModel().rowCount(), lines.size());
    QCOMPARE(window.Label4->text(),
             QStringLiteral("Завантажено файлів: ") + QString::number(lines.size()));
    const int last = int(lines.size()) - 1;
    QCOMPARE(window.playlistModel().rowText(last), RowText(last, RowName(lines.last())));
    window.selectRow(last);
    window.ListBox1DblClick();
    const auto *device = dynamic_cast<ScriptedMediaDevice *>(window.MediaPlayer1.get());
    QVERIFY(device);
    QCOMPARE(device->openedFile(), lines.last());
}

int main(int argc, char **argv)
{
    if (argc == 4 && qstrcmp(argv[1], "--import-child") == 0)
        return runImportChild(argc, argv);
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestCrashSafety test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_crashsafety.moc"
