// The player killed (SIGKILL) in the middle of a 20,000-file import: the next
// start finds a playlist of whole lines only, each an existing file, and
// loads it. The player runs as a child process: this program started again
// with --import-child opens a window on the scripted device and imports.
#include "playlist/folderimportjob.h"
#include "playlist/playlistfile.h"
#include "playlist/playlistmodel.h"
#include "playlist/rowtext.h"
#include "recordingdialogs.h"
#include "scripteddevice.h"

#include "app/tform1.h"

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

private:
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

    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QByteArray homePath = QFile::encodeName(home.path());
    const QByteArray playlistPath = homePath + '/' + PlaylistFile::fileName;

    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--import-child"), QFile::decodeName(homePath),
                 QFile::decodeName(m_music)});
    QVERIFY(child.waitForStarted());

    // Kill the moment the file has grown past the mark: most likely while a
    // batch of lines is being written.
    const qint64 mark = qint64(double(m_completeSize) * fraction);
    QElapsedTimer waited;
    waited.start();
    qint64 size = -1;
    while ((size = fileSize(playlistPath)) < mark) {
        QVERIFY2(child.state() == QProcess::Running && !child.waitForFinished(0),
                 "the import ended before it could be killed");
        QVERIFY2(waited.elapsed() < 60000, "the playlist does not grow");
    }
    QCOMPARE(::kill(pid_t(child.processId()), SIGKILL), 0);
    QVERIFY(child.waitForFinished(10000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QVERIFY2(fileSize(playlistPath) < m_completeSize, "the import had ended before the kill");

    // The next start.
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
