// Media got ready ahead of its open: an open of the same path takes it over,
// and what plays is always what the path names at the open. Heard through a
// fakesink that keeps real time, tones told apart by their pitch.
#include "core/apperror.h"
#include "mediafixtures.h"
#include "pitchedtone.h"
#include "playback/gstmediadevice.h"
#include "soundtimeline.h"
#include "testfiles.h"

#include <fcntl.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kFirstHz = 400;
constexpr int kPreparedHz = 1000;
constexpr int kOtherHz = 2500;
constexpr int kPreparedMs = 1300;
constexpr int kOtherMs = 700;
// Long enough for a preroll on a loaded machine.
constexpr int kReadyMs = 500;

bool near(int hz, int wanted)
{
    return qAbs(hz - wanted) * 5 < wanted;
}

bool heard(const SoundTimeline &timeline, int hz)
{
    const QList<SoundTimeline::Tone> tones = timeline.tones();
    return std::any_of(tones.begin(), tones.end(),
                       [hz](const SoundTimeline::Tone &tone) { return near(tone.hz, hz); });
}

// How many of this process's descriptors are open on `path`.
int descriptorsOn(const QByteArray &path)
{
    const QString target = QFileInfo(QFile::decodeName(path)).canonicalFilePath();
    int count = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::Files | QDir::System)) {
        if (QFileInfo(fds.filePath(fd)).symLinkTarget() == target)
            ++count;
    }
    return count;
}

struct Listened {
    Listened()
    {
        device.listenToSink(
            [this](const GstMediaDevice::SinkBlock &block) { timeline.add(block); });
    }
    // Opens and plays path; the device is then playing it.
    void start(const QByteArray &path)
    {
        device.setFileName(path);
        device.open();
        device.play();
    }
    GstMediaDevice device{"audioconvert ! audio/x-raw,format=F32LE ! fakesink sync=true"};
    SoundTimeline timeline;
};

} // namespace

class TestPreparedOpen : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void thePathIsReadAgainAtTheOpen_data();
    void thePathIsReadAgainAtTheOpen();
    void aShortFileStillQueuesItsFollower();
    void badMediaFailsItsOpen_data();
    void badMediaFailsItsOpen();
    void onlyTheLastTwoAreKept();
    void aFileIsGotReadyBeforeTheFirstOpen();
    void aFileAskedForWhenReadyIsGotReady();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QByteArray m_first;
    QByteArray m_prepared;
    QByteArray m_other;
    // As long as m_prepared, in another pitch: the same size.
    QByteArray m_sameSize;
};

void TestPreparedOpen::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    try {
        const QString dir = m_dir->path();
        m_first = makePitchedTone(dir, "first.wav", ToneFormat::Wav, 5000, kFirstHz);
        m_prepared =
            makePitchedTone(dir, "prepared.wav", ToneFormat::Wav, kPreparedMs, kPreparedHz);
        m_other = makePitchedTone(dir, "other.wav", ToneFormat::Wav, kOtherMs, kOtherHz);
        m_sameSize = makePitchedTone(dir, "same-size.wav", ToneFormat::Wav, kPreparedMs, kOtherHz);
    } catch (const MediaFixtureError &error) {
        QFAIL(error.what());
    }
}

// Between prepare() and the open, the path may come to name something else.
void TestPreparedOpen::thePathIsReadAgainAtTheOpen_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("length"); // -1: the open fails
    QTest::addColumn<int>("hz");
    QTest::addColumn<QString>("reason");

    QTest::newRow("unchanged") << "none" << kPreparedMs << kPreparedHz << QString();
    QTest::newRow("another file renamed over it") << "rename" << kOtherMs << kOtherHz << QString();
    QTest::newRow("rewritten in place") << "rewrite" << kOtherMs << kOtherHz << QString();
    QTest::newRow("rewritten, its size and modification time kept")
        << "same size and time" << kPreparedMs << kOtherHz << QString();
    QTest::newRow("removed") << "remove" << -1 << 0 << QStringLiteral("Resource not found.");
    QTest::newRow("a FIFO in its place")
        << "fifo" << -1 << 0 << QStringLiteral("Це не звичайний файл.");
}

void TestPreparedOpen::thePathIsReadAgainAtTheOpen()
{
    QFETCH(QString, change);
    QFETCH(int, length);
    QFETCH(int, hz);
    QFETCH(QString, reason);
    Listened listened;
    listened.start(m_first);
    listened.device.prepare(m_prepared);
    QTest::qWait(kReadyMs);

    const QString path = QFile::decodeName(m_prepared);
    if (change == "rename") {
        QCOMPARE(::rename(m_other.constData(), m_prepared.constData()), 0);
    } else if (change == "rewrite") {
        QFile other(QFile::decodeName(m_other));
        QVERIFY(other.open(QIODevice::ReadOnly));
        QVERIFY(writeFile(path, other.readAll()));
    } else if (change == "same size and time") {
        // As cp -p or touch -r leave it: other content, the old size and time.
        struct stat before {};
        QCOMPARE(::stat(m_prepared.constData(), &before), 0);
        QFile other(QFile::decodeName(m_sameSize));
        QVERIFY(other.open(QIODevice::ReadOnly));
        const QByteArray content = other.readAll();
        QCOMPARE(content.size(), qsizetype(before.st_size));
        QVERIFY(writeFile(path, content));
        const timespec times[2] = {before.st_atim, before.st_mtim};
        QCOMPARE(::utimensat(AT_FDCWD, m_prepared.constData(), times, 0), 0);
    } else if (change == "remove") {
        QVERIFY(QFile::remove(path));
    } else if (change == "fifo") {
        QVERIFY(QFile::remove(path));
        QCOMPARE(::mkfifo(m_prepared.constData(), 0600), 0);
    }

    listened.device.setFileName(m_prepared);
    if (length < 0) {
        try {
            listened.device.open();
            QFAIL("open() succeeded");
        } catch (const EMCIDeviceError &error) {
            QVERIFY2(error.text().contains(reason), qPrintable(error.text()));
        }
        QCOMPARE(listened.device.deviceId(), uint16_t(0));
        return;
    }
    listened.device.open();
    QCOMPARE(listened.device.trackLength(), length);
    listened.device.play();
    QTRY_COMPARE_WITH_TIMEOUT(listened.device.position(), length, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(heard(listened.timeline, hz), 2000);
    QVERIFY(hz == kPreparedHz || !heard(listened.timeline, kPreparedHz));
}

// A file so short that playbin reads all of it while it prerolls asks for
// its follower before anyone took it over: it is still followed, with no gap.
void TestPreparedOpen::aShortFileStillQueuesItsFollower()
{
    MAKE_FIXTURE(shortTone,
                 makePitchedTone(m_dir->path(), "short.wav", ToneFormat::Wav, 300, kPreparedHz));
    Listened listened;
    bool asked = false;
    listened.device.setNextFileSource([&] {
        if (listened.device.fileName() != shortTone || std::exchange(asked, true))
            return QByteArray();
        return m_other;
    });
    listened.start(m_first);
    listened.device.prepare(shortTone);
    QTest::qWait(kReadyMs);
    listened.device.setFileName(shortTone);
    listened.device.open();
    listened.device.play();

    // Taken once: the macro asks again after the wait.
    bool begun = false;
    QTRY_VERIFY_WITH_TIMEOUT(begun = begun || listened.device.takeQueuedStart(), 3000);
    QTRY_VERIFY_WITH_TIMEOUT(heard(listened.timeline, kOtherHz), 3000);
    const QList<SoundTimeline::Tone> tones = listened.timeline.tones();
    QCOMPARE(tones.size(), 3);
    QVERIFY(near(tones[1].hz, kPreparedHz));
    QVERIFY(near(tones[2].hz, kOtherHz));
    const auto gap =
        std::chrono::duration_cast<std::chrono::milliseconds>(tones[2].start - tones[1].end);
    QVERIFY2(gap.count() <= 20, qPrintable(QString::number(gap.count())));
}

void TestPreparedOpen::badMediaFailsItsOpen_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");
    QTest::newRow("text named .mp3") << QByteArray("This is not media.\n")
                                     << QStringLiteral("Could not determine type of stream.");
    QTest::newRow("empty") << QByteArray() << QStringLiteral("Stream contains no data.");
}

// The open fails as it would have without the media got ready, and the
// device opens the next file as ever.
void TestPreparedOpen::badMediaFailsItsOpen()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    MAKE_FIXTURE(bad, makeTextFile(m_dir->path(), "bad.mp3", content));
    Listened listened;
    listened.start(m_first);
    listened.device.prepare(bad);
    QTest::qWait(kReadyMs);

    listened.device.setFileName(bad);
    try {
        listened.device.open();
        QFAIL("open() succeeded");
    } catch (const EMCIDeviceError &error) {
        QCOMPARE(
            error.text(),
            QStringLiteral("Не вдалося відкрити \"%1\": %2").arg(QFile::decodeName(bad), reason));
    }
    QCOMPARE(listened.device.deviceId(), uint16_t(0));

    listened.start(m_other);
    QCOMPARE(listened.device.trackLength(), kOtherMs);
    QTRY_VERIFY_WITH_TIMEOUT(heard(listened.timeline, kOtherHz), 3000);
}

// What is got ready holds its file open: the last two only, and nothing
// once the device is gone.
void TestPreparedOpen::onlyTheLastTwoAreKept()
{
    QList<QByteArray> paths;
    for (int i = 0; i < 3; ++i) {
        MAKE_FIXTURE(path, makePitchedTone(m_dir->path(), "ready" + QByteArray::number(i) + ".wav",
                                           ToneFormat::Wav, kOtherMs, kOtherHz));
        paths << path;
    }
    {
        Listened listened;
        listened.start(m_first);
        for (const QByteArray &path : paths)
            listened.device.prepare(path);
        QTest::qWait(kReadyMs);
        QTRY_COMPARE(descriptorsOn(paths[0]), 0);
        QVERIFY(descriptorsOn(paths[1]) > 0);
        QVERIFY(descriptorsOn(paths[2]) > 0);
    }
    QTRY_COMPARE(descriptorsOn(paths[1]) + descriptorsOn(paths[2]), 0);
}

// Once the background preparation has ended, a file is got ready before any
// open (its descriptor is open), and the first open plays it.
void TestPreparedOpen::aFileIsGotReadyBeforeTheFirstOpen()
{
    Listened listened;
    QCOMPARE(descriptorsOn(m_prepared), 0);
    listened.device.prepareInBackground();
    QTRY_VERIFY_WITH_TIMEOUT((listened.device.prepare(m_prepared), descriptorsOn(m_prepared) == 1),
                             10000);
    QTest::qWait(kReadyMs);
    listened.start(m_prepared);
    QCOMPARE(listened.device.trackLength(), kPreparedMs);
    QTRY_COMPARE_WITH_TIMEOUT(listened.device.position(), kPreparedMs, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(heard(listened.timeline, kPreparedHz), 2000);
}

// The device says on its own thread when the background preparation has
// ended, and a file asked for then is got ready at once.
void TestPreparedOpen::aFileAskedForWhenReadyIsGotReady()
{
    Listened listened;
    QThread *toldOn = nullptr;
    listened.device.prepareInBackground([&] {
        toldOn = QThread::currentThread();
        listened.device.prepare(m_prepared);
    });
    QTRY_VERIFY_WITH_TIMEOUT(toldOn != nullptr, 10000);
    QCOMPARE(toldOn, QThread::currentThread());
    QVERIFY(descriptorsOn(m_prepared) > 0);
}

QTEST_GUILESS_MAIN(TestPreparedOpen)
#include "tst_preparedopen.moc"
