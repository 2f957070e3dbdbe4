// A long playlist is read on a worker: at start, after another program
// changed it, and when a cleared list comes back (with the entries that
// played and were selected found again). The window answers
// meanwhile with no rows, takes no edit of the list, and then shows the rows,
// the count and what it has to say; lines found for the list meanwhile are
// appended after the file's own once it is read.
#include "playlist/playlistmodel.h"
#include "windowfixture.h"

#include <fcntl.h>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <unistd.h>

namespace {

const QString countPrefix = QStringLiteral("Завантажено файлів: ");
const QString changedText = QStringLiteral("Плейліст змінено іншою програмою: список перечитано.");

// 60,000 lines of 80 bytes and more: past the size read on a worker.
constexpr int longCount = 60000;
QByteArray longPlaylist(const QByteArray &first = {})
{
    QByteArray content = first;
    const QByteArray tail = '/' + QByteArray(64, 't') + ".mp3\n";
    for (int i = 0; i < longCount; ++i)
        content += "/music/" + QByteArray::number(i) + tail;
    return content;
}

void replaceFile(const QByteArray &path, const QByteArray &content)
{
    const QByteArray temporary = path + ".new";
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, content.constData(), size_t(content.size())) != content.size())
        qFatal("cannot write %s", temporary.constData());
    ::close(fd);
    if (::rename(temporary.constData(), path.constData()) != 0)
        qFatal("cannot rename %s", temporary.constData());
}

bool waitForRows(const TForm1 &window)
{
    return QTest::qWaitFor([&] { return !window.isListBusy(); }, 60000);
}

} // namespace

class TestBackgroundLoad : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startShowsTheWindowBeforeTheRows();
    void editsWaitForTheRows();
    void changedFileIsReadOnTheWorker();
    void linesFoundMeanwhileFollowTheFile();
    void clearedListComesBackFromTheWorker();
    void undoFromTheWorkerKeepsTheEntriesInPlay();
    void closingDuringTheLoad();
};

void TestBackgroundLoad::startShowsTheWindowBeforeTheRows()
{
    QTemporaryDir dir;
    const QByteArray home = QFile::encodeName(dir.path());
    replaceFile(home + "/o_playlist.ini", longPlaylist());
    RecordingDialogs dialogs;
    TForm1 window(std::make_unique<ScriptedMediaDevice>(), dialogs, home);
    QCOMPARE(window.fileCount(), 0);
    QCOMPARE(window.playlistModel().rowCount(), 0);
    QVERIFY(window.isListBusy());
    QVERIFY(!window.BitBtn2->isEnabled());

    QVERIFY(waitForRows(window));
    QCOMPARE(window.fileCount(), longCount);
    QCOMPARE(window.playlistModel().rowCount(), longCount);
    QCOMPARE(window.playlistModel().rowText(longCount - 1),
             QStringLiteral("60000. ") + QString(64, u't') + QStringLiteral(".mp3"));
    QCOMPARE(window.Label4->text(), countPrefix + QString::number(longCount));
    QVERIFY(window.BitBtn2->isEnabled());
    QVERIFY(dialogs.messages.isEmpty());
}

// A delete and a clear asked for while the rows are read change nothing.
void TestBackgroundLoad::editsWaitForTheRows()
{
    QTemporaryDir dir;
    const QByteArray home = QFile::encodeName(dir.path());
    const QByteArray content = longPlaylist();
    replaceFile(home + "/o_playlist.ini", content);
    RecordingDialogs dialogs;
    TForm1 window(std::make_unique<ScriptedMediaDevice>(), dialogs, home);
    window.BitBtn1Click();
    window.ListBox1KeyDown(Qt::Key_Delete);
    QVERIFY(waitForRows(window));
    QCOMPARE(window.fileCount(), longCount);
    QFile file(QFile::decodeName(home + "/o_playlist.ini"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll() == content);
}

// The selected entry stays selected on its new row, as with a short list.
void TestBackgroundLoad::changedFileIsReadOnTheWorker()
{
    WindowFixture fixture(longPlaylist());
    TForm1 &window = *fixture.window;
    window.selectRow(500);
    replaceFile(fixture.playlistPath(), longPlaylist("/m/first.mp3\n/m/second.mp3\n"));

    QVERIFY(window.reloadChangedPlaylist());
    QVERIFY(window.isListBusy());
    QCOMPARE(window.playlistModel().rowCount(), 0);
    QVERIFY(waitForRows(window));
    QCOMPARE(window.fileCount(), longCount + 2);
    QCOMPARE(window.selectedRow(), 502);
    QCOMPARE(window.StatusBar1->currentMessage(), changedText);
    QCOMPARE(window.Label4->text(), countPrefix + QString::number(longCount + 2));
}

// An import whose lines come while the changed file is read appends them after its lines.
void TestBackgroundLoad::linesFoundMeanwhileFollowTheFile()
{
    WindowFixture fixture(longPlaylist());
    TForm1 &window = *fixture.window;
    const QByteArray changed = longPlaylist("/m/first.mp3\n");
    replaceFile(fixture.playlistPath(), changed);
    const QString added = fixture.dir.filePath(QStringLiteral("added.m3u8"));
    replaceFile(QFile::encodeName(added), "/m/added.mp3\n");

    window.ImportPlaylists({QFile::encodeName(added)});
    QTRY_VERIFY_WITH_TIMEOUT(!window.isListBusy(), 60000);
    QCOMPARE(fixture.playlistContent(), changed + "/m/added.mp3\n");
    QCOMPARE(window.fileCount(), longCount + 2);
    QCOMPARE(window.playlistModel().rowText(longCount + 1),
             QStringLiteral("%1. added.mp3").arg(longCount + 2));
    QCOMPARE(fixture.dialogs.texts(), QStringList{QStringLiteral("Додано записів: 1.")});
}

void TestBackgroundLoad::clearedListComesBackFromTheWorker()
{
    WindowFixture fixture(longPlaylist());
    TForm1 &window = *fixture.window;
    window.BitBtn1Click();
    QCOMPARE(window.fileCount(), 0);

    window.RestoreListItemClick();
    QVERIFY(window.isListBusy());
    QVERIFY(waitForRows(window));
    QCOMPARE(window.fileCount(), longCount);
    QCOMPARE(window.StatusBar1->currentMessage(), QStringLiteral("Повернуто записів: 60000."));
    QCOMPARE(fixture.playlistContent(), longPlaylist());
}

// What plays and what is selected are found again once the rows are read.
void TestBackgroundLoad::undoFromTheWorkerKeepsTheEntriesInPlay()
{
    WindowFixture fixture(longPlaylist());
    TForm1 &window = *fixture.window;
    window.selectRow(40000);
    window.ListBox1DblClick();
    QCOMPARE(fixture.device->openedFile(), "/music/40000/" + QByteArray(64, 't') + ".mp3");
    window.BitBtn1Click();
    window.selectRow(-1);

    window.RestoreListItemClick();
    QCOMPARE(window.playlistModel().playingRow(), -1);
    QVERIFY(waitForRows(window));
    QCOMPARE(window.playlistModel().playingRow(), 40000);
    QCOMPARE(window.selectedRow(), 40000);
}

// The read is stopped and waited for: nothing of the window is touched after it went.
void TestBackgroundLoad::closingDuringTheLoad()
{
    QTemporaryDir dir;
    const QByteArray home = QFile::encodeName(dir.path());
    replaceFile(home + "/o_playlist.ini", longPlaylist());
    RecordingDialogs dialogs;
    auto window = std::make_unique<TForm1>(std::make_unique<ScriptedMediaDevice>(), dialogs, home);
    QVERIFY(window->isListBusy());
    window.reset();
    QTest::qWait(50);
    QVERIFY(dialogs.messages.isEmpty());
}

QTEST_MAIN(TestBackgroundLoad)
#include "tst_backgroundload.moc"
