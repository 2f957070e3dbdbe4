// The home folder holding, where the playlist or its temporary file goes,
// something that is not a regular file: a FIFO, a link to a device, a link to
// another file, a stale temporary file from a killed run. None of it may stall
// the window, be written through, or be lost; what cannot be used is reported.
#include "core/filehandle.h"
#include "playlist/playlistfile.h"
#include "playlist/playlistmodel.h"
#include "windowfixture.h"

#include "app/playlistview.h"
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

const QString countPrefix = QStringLiteral("Завантажено файлів: ");
const QString notRegular = QStringLiteral("це не звичайний файл");
const QByteArray threeLines("/m/a.mp3\n/m/b.mp3\n/m/c.mp3\n");

// Opens the other end of a FIFO when the code under test is still stuck in
// open() on it after a grace period, so that a stall fails the test instead
// of hanging it; rescued() tells whether that was needed.
class FifoRescue {
public:
    explicit FifoRescue(const QByteArray &fifo)
        : m_thread([this, fifo](std::stop_token stop) { run(fifo, stop); })
    {}

    bool rescued() const { return m_rescued; }

private:
    void run(const QByteArray &fifo, const std::stop_token &stop)
    {
        if (fifo.isEmpty())
            return;
        for (auto waited = 0ms; waited < 3000ms; waited += 10ms) {
            if (stop.stop_requested())
                return;
            std::this_thread::sleep_for(10ms);
        }
        m_rescued = true;
        // A reader stuck in open() goes on once a writer has come, and reads the end of file.
        if (FileHandle writer = FileHandle::open(fifo, O_WRONLY | O_NONBLOCK); writer.isValid())
            return;
        // A writer stuck in open() goes on once a reader has come; this one takes what it writes.
        const FileHandle reader = FileHandle::open(fifo, O_RDONLY | O_NONBLOCK);
        char buffer[4096];
        while (reader.isValid() && !stop.stop_requested()) {
            if (::read(reader.fd(), buffer, sizeof buffer) <= 0)
                std::this_thread::sleep_for(5ms);
        }
    }

    std::atomic<bool> m_rescued{false};
    std::jthread m_thread; // last: stopped and joined before the flag goes
};

enum class Stand {
    Fifo,         // a FIFO of that name
    LinkToFifo,   // a symbolic link to a FIFO beside it
    LinkToDevice, // a symbolic link to /dev/null
    LinkToFile,   // a symbolic link to another regular file beside it
    DanglingLink, // a symbolic link to nothing
    StaleFile,    // a regular file holding junk
    HardLink,     // a second name of another regular file beside it
};

// What stands at a path: its type and, for a link, the link's target.
struct Entry {
    mode_t type = 0;
    QByteArray target;

    bool operator==(const Entry &) const = default;
};

Entry entryAt(const QByteArray &path)
{
    struct stat info;
    if (::lstat(path.constData(), &info) != 0)
        return {};
    Entry entry{info.st_mode & S_IFMT, {}};
    if (S_ISLNK(info.st_mode)) {
        entry.target.resize(4096);
        const ssize_t length = ::readlink(path.constData(), entry.target.data(), 4096);
        entry.target.resize(qMax<qsizetype>(0, length));
    }
    return entry;
}

mode_t permissions(const QByteArray &path)
{
    struct stat info;
    return ::stat(path.constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

QByteArray contentOf(const QByteArray &path)
{
    QFile file(QFile::decodeName(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

void writeFile(const QByteArray &path, const QByteArray &content, mode_t mode = 0644)
{
    const FileHandle file = FileHandle::open(path, O_WRONLY | O_CREAT | O_TRUNC, mode);
    if (!file.isValid() || !writeAll(file.fd(), content.constData(), content.size()) ||
        ::fchmod(file.fd(), mode) != 0)
        qFatal("cannot write %s", path.constData());
}

// The files a stand needs beside `path`, in `directory`.
struct Neighbours {
    QByteArray fifo;      // the FIFO that may stall an open, if any
    QByteArray otherFile; // the file a link points to, if any
};

const QByteArray otherContent("another program's file\n");
constexpr mode_t otherMode = 0600;

Neighbours place(Stand stand, const QByteArray &path, const QByteArray &directory)
{
    Neighbours made;
    const auto link = [&](const QByteArray &target) {
        if (::symlink(target.constData(), path.constData()) != 0)
            qFatal("cannot link %s", path.constData());
    };
    const auto fifo = [&](const QByteArray &at) {
        if (::mkfifo(at.constData(), 0644) != 0)
            qFatal("cannot make the FIFO %s", at.constData());
        made.fifo = at;
    };
    switch (stand) {
    case Stand::Fifo:
        fifo(path);
        break;
    case Stand::LinkToFifo:
        fifo(directory + "/pipe");
        link(made.fifo);
        break;
    case Stand::LinkToDevice:
        link("/dev/null");
        break;
    case Stand::LinkToFile:
        made.otherFile = directory + "/other.txt";
        writeFile(made.otherFile, otherContent, otherMode);
        link(made.otherFile);
        break;
    case Stand::DanglingLink:
        made.otherFile = directory + "/nowhere.txt";
        link(made.otherFile);
        break;
    case Stand::HardLink:
        made.otherFile = directory + "/other.txt";
        writeFile(made.otherFile, otherContent, otherMode);
        if (::link(made.otherFile.constData(), path.constData()) != 0)
            qFatal("cannot link %s", path.constData());
        break;
    case Stand::StaleFile:
        writeFile(path, QByteArray(10000, 'j') + "\n/junk/left/behind.mp3\n");
        break;
    }
    return made;
}

enum class Operation { Load, ReadEntry, Append, RemoveEntry, Clear };

void run(Operation operation, PlaylistFile &playlist)
{
    switch (operation) {
    case Operation::Load:
        playlist.load();
        break;
    case Operation::ReadEntry:
        playlist.readEntry(1);
        break;
    case Operation::Append:
        playlist.append({"/n/new.mp3"});
        break;
    case Operation::RemoveEntry:
        playlist.removeEntry(0);
        break;
    case Operation::Clear:
        playlist.clear();
        break;
    }
}

} // namespace

class TestHomeFolder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startUpWithPlaylistNotAFile_data();
    void startUpWithPlaylistNotAFile();
    void operationOnPlaylistNotAFile_data();
    void operationOnPlaylistNotAFile();
    void deleteWithTempFileInTheWay_data();
    void deleteWithTempFileInTheWay();
};

void TestHomeFolder::startUpWithPlaylistNotAFile_data()
{
    QTest::addColumn<Stand>("stand");
    QTest::newRow("FIFO") << Stand::Fifo;
    QTest::newRow("link to a FIFO") << Stand::LinkToFifo;
    QTest::newRow("link to a device") << Stand::LinkToDevice;
}

// The window comes up at once with an empty list and the error report, and
// the playlist is left exactly as it is.
void TestHomeFolder::startUpWithPlaylistNotAFile()
{
    QFETCH(Stand, stand);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QByteArray homePath = QFile::encodeName(home.path());
    const QByteArray playlistPath = homePath + '/' + PlaylistFile::fileName;
    const Neighbours neighbours = place(stand, playlistPath, homePath);
    const Entry before = entryAt(playlistPath);

    RecordingDialogs dialogs;
    std::unique_ptr<TForm1> window;
    {
        const FifoRescue rescue(neighbours.fifo);
        window =
            std::make_unique<TForm1>(std::make_unique<ScriptedMediaDevice>(), dialogs, homePath);
        QVERIFY2(!rescue.rescued(), "the window stalled opening the playlist");
    }

    QCOMPARE(dialogs.messages.size(), 1);
    const QString text = dialogs.messages[0].text;
    QVERIFY2(text.contains(QFile::decodeName(playlistPath)), qPrintable(text));
    QVERIFY2(text.contains(notRegular), qPrintable(text));
    QCOMPARE(dialogs.messages[0].caption, TForm1::productTitle);
    QCOMPARE(window->fileCount(), 0);
    QCOMPARE(window->playlistModel().rowCount(), 0);
    QCOMPARE(window->Label4->text(), QString());
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QCOMPARE(entryAt(playlistPath), before);
    QVERIFY(!QFileInfo::exists(home.filePath(QString::fromUtf8(PlaylistFile::tempFileName))));
}

void TestHomeFolder::operationOnPlaylistNotAFile_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<Stand>("stand");

    const std::pair<const char *, Operation> operations[] = {
        {"load", Operation::Load},     {"read entry", Operation::ReadEntry},
        {"append", Operation::Append}, {"remove entry", Operation::RemoveEntry},
        {"clear", Operation::Clear},
    };
    const std::pair<const char *, Stand> stands[] = {
        {"FIFO", Stand::Fifo},
        {"link to a device", Stand::LinkToDevice},
    };
    for (const auto &[operationName, operation] : operations) {
        for (const auto &[standName, stand] : stands)
            QTest::addRow("%s, %s", operationName, standName) << operation << stand;
    }
}

// The playlist was loaded as a regular file and has since been replaced:
// every operation refuses it at once, naming it, and leaves it as it is.
void TestHomeFolder::operationOnPlaylistNotAFile()
{
    QFETCH(Operation, operation);
    QFETCH(Stand, stand);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QByteArray homePath = QFile::encodeName(home.path());
    PlaylistFile playlist(homePath);
    writeFile(playlist.path(), threeLines);
    QCOMPARE(playlist.load().names.size(), 3);
    QVERIFY(::unlink(playlist.path().constData()) == 0);
    const Neighbours neighbours = place(stand, playlist.path(), homePath);
    const Entry before = entryAt(playlist.path());

    QString text;
    {
        const FifoRescue rescue(neighbours.fifo);
        try {
            run(operation, playlist);
        } catch (const EInOutError &error) {
            text = error.text();
        }
        QVERIFY2(!rescue.rescued(), "the operation stalled opening the playlist");
    }
    QVERIFY2(text.contains(QFile::decodeName(playlist.path())), qPrintable(text));
    QVERIFY2(text.contains(notRegular), qPrintable(text));
    QCOMPARE(entryAt(playlist.path()), before);
    QVERIFY(!QFileInfo::exists(QFile::decodeName(playlist.tempPath())));
}

void TestHomeFolder::deleteWithTempFileInTheWay_data()
{
    QTest::addColumn<Stand>("stand");
    QTest::addColumn<bool>("deletes");

    // Links and files are left by a killed run or put there by someone else:
    // they are removed, never written through.
    QTest::newRow("link to another file") << Stand::LinkToFile << true;
    QTest::newRow("dangling link") << Stand::DanglingLink << true;
    QTest::newRow("link to a FIFO") << Stand::LinkToFifo << true;
    QTest::newRow("stale file with junk") << Stand::StaleFile << true;
    QTest::newRow("hard link to another file") << Stand::HardLink << true;
    // Anything else is not the program's to remove.
    QTest::newRow("FIFO") << Stand::Fifo << false;
}

void TestHomeFolder::deleteWithTempFileInTheWay()
{
    QFETCH(Stand, stand);
    QFETCH(bool, deletes);

    WindowFixture fixture(threeLines);
    TForm1 &window = *fixture.window;
    const QByteArray homePath = QFile::encodeName(fixture.dir.path());
    const QByteArray tempPath = homePath + '/' + PlaylistFile::tempFileName;
    const Neighbours neighbours = place(stand, tempPath, homePath);
    const Entry tempBefore = entryAt(tempPath);
    const QStringList rowsBefore = fixture.rows();

    {
        const FifoRescue rescue(neighbours.fifo);
        window.selectRow(1);
        window.ListBox1->setFocus();
        QTest::keyClick(window.ListBox1, Qt::Key_Delete);
        QVERIFY2(!rescue.rescued(), "the deletion stalled opening the temporary file");
    }

    if (deletes) {
        QVERIFY2(fixture.dialogs.messages.isEmpty(),
                 qPrintable(fixture.dialogs.texts().join('\n')));
        QCOMPARE(entryAt(fixture.playlistPath()).type, mode_t(S_IFREG));
        QCOMPARE(fixture.playlistContent(), QByteArray("/m/a.mp3\n/m/c.mp3\n"));
        QCOMPARE(fixture.rows(), (QStringList{"1. a.mp3", "2. c.mp3"}));
        QCOMPARE(window.Label4->text(), countPrefix + QLatin1Char('2'));
        QCOMPARE(entryAt(tempPath), Entry());
    } else {
        QCOMPARE(fixture.dialogs.messages.size(), 1);
        const QString text = fixture.dialogs.messages[0].text;
        QVERIFY2(text.contains(QFile::decodeName(tempPath)), qPrintable(text));
        QVERIFY2(text.contains(notRegular), qPrintable(text));
        QCOMPARE(fixture.playlistContent(), threeLines);
        QCOMPARE(fixture.rows(), rowsBefore);
        QCOMPARE(window.fileCount(), 3);
        QCOMPARE(entryAt(tempPath), tempBefore);
    }
    if (stand == Stand::LinkToFile || stand == Stand::HardLink) {
        QCOMPARE(contentOf(neighbours.otherFile), otherContent);
        QCOMPARE(permissions(neighbours.otherFile), otherMode);
    } else if (stand == Stand::DanglingLink) {
        QCOMPARE(entryAt(neighbours.otherFile), Entry());
    }
    if (!neighbours.fifo.isEmpty())
        QCOMPARE(entryAt(neighbours.fifo).type, mode_t(S_IFIFO));
}

QTEST_MAIN(TestHomeFolder)
#include "tst_homefolder.moc"
