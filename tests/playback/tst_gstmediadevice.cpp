// The GStreamer media device against real, freshly encoded media, played
// into a clock-synchronised fakesink so positions move in real time.

#include "core/apperror.h"
#include "mediafixtures.h"
#include "playback/gstmediadevice.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

// Runs a GstMediaDevice through opening, playing, pausing, seeking, volume, tags, errors and the
// end of the media, and reads back what it reports. One set of generated files is made before the
// first test and shared by the rest, either through the maps keyed by MediaKind or as paths in
// data rows. A test typically names a file, calls open(), which leaves the device stopped at 0,
// then plays and samples position(). The sleeps are measured against a sink that runs in real
// time, so the position bounds are in milliseconds of wall clock with room for a slow start. Most
// waits block without running an event loop; only the test of the news listener depends on one.
Q_DECLARE_METATYPE(MediaKind)

namespace {

// With sync=true the sink holds each buffer until its time on the clock. Without it the media
// would run through as fast as it decodes, and no position measured after a sleep would mean
// anything.
const QByteArray kSink = "fakesink sync=true";
// Long enough that the tests which sleep and then read a position, for up to about a second in
// all, do not run into the end of the media.
constexpr int kLongMs = 2000;
constexpr int kShortMs = 600;

// Plays until position() reaches trackLength() or timeoutMs pass; checks on
// the way that the position never leaves 0..length. Returns the last position.
int playToEnd(GstMediaDevice &device, int timeoutMs)
{
    // The loop ends in three ways: the length reached, the timeout, or -1 for a position out of
    // range. A timeout returns the last position and no error, so callers must compare the result
    // with trackLength(). On a closed device both are 0 and it returns at once.
    QElapsedTimer timer;
    timer.start();
    int position = device.position();
    // trackLength() is read anew on every turn, so a length that changes during play is still met.
    while (position != device.trackLength() && !timer.hasExpired(timeoutMs)) {
        // qSleep runs no event loop, so the end has to show through position() alone.
        QTest::qSleep(20);
        position = device.position();
        if (position < 0 || position > device.trackLength())
            return -1;
    }
    return position;
}

// Drives both the fixtures and the rows of the tests that cover all kinds. The length bounds in
// openStopsAtStartWithLength_data are listed by hand, so a kind added here needs a row of its own
// there.
const QList<MediaKind> kAllKinds{
    MediaKind::Mp3Cbr, MediaKind::Mp3Vbr, MediaKind::Wav,  MediaKind::Wma, MediaKind::Mpg,
    MediaKind::Flac,   MediaKind::Vorbis, MediaKind::Opus, MediaKind::M4a, MediaKind::Mp3Lame};

// An ID3v2.3 tag: title, artist and album (Latin-1 text frames) and a front cover.
QByteArray id3Tag(const QByteArray &title, const QByteArray &artist, const QByteArray &album,
                  const QByteArray &png)
{
    // A frame is a four-letter id, the body's size in four bytes with the highest first, two zero
    // flag bytes and the body. The size leaves out these ten bytes of header: "A Song" with its
    // encoding byte gives 0, 0, 0, 7.
    const auto frame = [](const char *id, const QByteArray &body) {
        QByteArray bytes(id);
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes += char((body.size() >> shift) & 0xff);
        return bytes + QByteArray(2, '\0') + body;
    };
    // The leading zero byte names the text encoding, Latin-1, so the values passed in must fit it.
    const auto text = [&](const char *id, const QByteArray &value) {
        return frame(id, '\0' + value);
    };
    // In order: text encoding, MIME type ended by a zero, picture type 3 for the front cover, an
    // empty description ended by a zero, then the image bytes up to the end of the frame.
    const QByteArray picture =
        frame("APIC", QByteArray(1, '\0') + "image/png" + '\0' + '\x03' + '\0' + png);
    const QByteArray frames =
        text("TIT2", title) + text("TPE1", artist) + text("TALB", album) + picture;
    // The length 6 is given because the literal holds zero bytes, at the first of which QByteArray
    // would otherwise stop.
    QByteArray tag("ID3\x03\x00\x00", 6);
    // The top bit of each size byte stays clear, unlike in the frame sizes above. Frames of 300
    // bytes give 0, 0, 2, 44, as 2 * 128 + 44 = 300. The tag's own ten bytes of header are not
    // counted.
    for (int shift = 21; shift >= 0; shift -= 7) // the size, seven bits a byte
        tag += char((frames.size() >> shift) & 0x7f);
    return tag + frames;
}

} // namespace

// Qt Test runs each private slot as a test, in the order declared, and calls the slot of the same
// name ending in _data first to get its rows. A helper such as addKindRows() must therefore stay
// out of the slots section, or it would run as a test itself.
class TestGstMediaDevice : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void closedDeviceIgnoresCommands();
    void tagsComeFromTheStream();
    void tagsOfEachFormat_data();
    void tagsOfEachFormat();
    void openStopsAtStartWithLength_data();
    void openStopsAtStartWithLength();
    void impossibleFrameCountGivesEstimatedLength();
    void playAdvances_data();
    void playAdvances();
    void pauseTogglesAndStopHolds_data();
    void pauseTogglesAndStopHolds();
    void seekLeavesDeviceStopped_data();
    void seekLeavesDeviceStopped();
    void volumeReachesOnlyAnOpenDevice_data();
    void volumeReachesOnlyAnOpenDevice();
    void endOfStreamReportsLength_data();
    void endOfStreamReportsLength();
    void streamErrorEndsMedia();
    void openFailsAtOnce_data();
    void openFailsAtOnce();
    void nonUtf8FileNamePlays();
    void videoOnlyFileHasNoAudio();
    void reopenStartsAfreshWithNewId();
    void newsComesFromTheEventLoop();

private:
    void addKindRows();

    // Holds every fixture and is removed with the test object. The files made in initTestCase()
    // are shared, so a test that needs altered media writes a file of its own.
    QTemporaryDir m_dir;
    // Paths by kind, filled for the kinds in kAllKinds. Looking up another kind with [] would
    // insert an empty path, which open() refuses.
    QMap<MediaKind, QByteArray> m_long;
    QMap<MediaKind, QByteArray> m_short;
    // The three cut files stand outside the maps, since each shares its kind with an intact one.
    // endOfStreamReportsLength_data adds them as rows marked not intact.
    QByteArray m_truncatedCbr;
    QByteArray m_truncatedVbr;
    QByteArray m_truncatedWma;
};

// Makes each kind in both lengths, then cuts the copies, which need the long files to exist. The
// kind's name goes into the file name so that kinds sharing a suffix do not overwrite each other.
// When a fixture cannot be made, the failure here keeps Qt Test from running the other tests.
void TestGstMediaDevice::initTestCase()
{
    QVERIFY2(m_dir.isValid(), qPrintable(m_dir.errorString()));
    try {
        for (const MediaKind kind : kAllKinds) {
            const QByteArray base = mediaKindName(kind);
            const QByteArray suffix = "." + mediaSuffix(kind);
            m_long.insert(kind, makeTone(m_dir.path(), "long-" + base + suffix, kind, kLongMs));
            m_short.insert(kind, makeTone(m_dir.path(), "short-" + base + suffix, kind, kShortMs));
        }
        // Cut at 30 %: about 600 ms of sound, while the VBR header and the
        // ASF header still state the whole length.
        m_truncatedCbr =
            makeTruncatedCopy(m_long[MediaKind::Mp3Cbr], m_dir.path(), "truncated-cbr.mp3", 0.3);
        m_truncatedVbr =
            makeTruncatedCopy(m_long[MediaKind::Mp3Vbr], m_dir.path(), "truncated-vbr.mp3", 0.3);
        m_truncatedWma =
            makeTruncatedCopy(m_long[MediaKind::Wma], m_dir.path(), "truncated.wma", 0.3);
    } catch (const MediaFixtureError &error) {
        QFAIL(error.what());
    }
}

// Shared by the _data slots that want one row per kind. It adds the column itself, so a caller
// must not add "kind" again.
void TestGstMediaDevice::addKindRows()
{
    QTest::addColumn<MediaKind>("kind");
    for (const MediaKind kind : kAllKinds)
        QTest::newRow(mediaKindName(kind)) << kind;
}

// No file name has been set, so each command must pass without an exception and leave every
// reading at zero or empty. Only open() may throw.
void TestGstMediaDevice::closedDeviceIgnoresCommands()
{
    GstMediaDevice device(kSink);
    QCOMPARE(device.fileName(), QByteArray());
    device.play();
    device.pause();
    device.stop();
    device.setPosition(1000);
    device.setVolume(300);
    QCOMPARE(device.position(), 0);
    QCOMPARE(device.trackLength(), 0);
    QCOMPARE(device.deviceId(), uint16_t(0));
    QCOMPARE(device.outputVolume(), 0.0);
    QCOMPARE(device.takeStreamError(), QString());
    // There is nothing to wait for, so the answer must be false once the 10 ms are over at the
    // latest.
    QVERIFY(!device.waitUntilPlaying(10));
    QVERIFY_THROWS_EXCEPTION(EMCIDeviceError, device.open());
}

void TestGstMediaDevice::openStopsAtStartWithLength_data()
{
    // Of a 2000 ms tone: encoders pad the last frame, an estimated (mp3-cbr)
    // or container-stated (mpg) length is close but not exact.
    QTest::addColumn<MediaKind>("kind");
    QTest::addColumn<int>("shortest");
    QTest::addColumn<int>("longest");
    // At 44.1 kHz an MP3 frame of 1152 samples lasts about 26 ms, so the 80 ms allowed above the
    // tone is some three frames.
    QTest::newRow("mp3-cbr") << MediaKind::Mp3Cbr << 2000 << 2080;
    QTest::newRow("mp3-vbr") << MediaKind::Mp3Vbr << 2000 << 2100;
    QTest::newRow("wav") << MediaKind::Wav << 2000 << 2000;
    QTest::newRow("wma") << MediaKind::Wma << 2000 << 2080;
    QTest::newRow("mpg") << MediaKind::Mpg << 1950 << 2050;
    // These state their length in samples, without the encoder's delay and padding.
    QTest::newRow("flac") << MediaKind::Flac << 2000 << 2000;
    QTest::newRow("vorbis") << MediaKind::Vorbis << 2000 << 2000;
    QTest::newRow("opus") << MediaKind::Opus << 2000 << 2000;
    QTest::newRow("m4a") << MediaKind::M4a << 1990 << 2030;
    QTest::newRow("mp3-lame") << MediaKind::Mp3Lame << 2000 << 2000;
}

// open() must leave the media at 0 and not playing, which the second reading after 200 ms shows: a
// device that had started would have moved on. The length must also be the same then, not one that
// settles later.
void TestGstMediaDevice::openStopsAtStartWithLength()
{
    QFETCH(MediaKind, kind);
    QFETCH(int, shortest);
    QFETCH(int, longest);
    GstMediaDevice device(kSink);
    device.setFileName(m_long[kind]);
    QCOMPARE(device.fileName(), m_long[kind]);
    device.open();
    QVERIFY(device.deviceId() != 0);
    QCOMPARE(device.position(), 0);
    const int length = device.trackLength(0);
    QVERIFY2(length >= shortest && length <= longest, qPrintable(QString::number(length)));
    // The only track has index 0; another index gives length 0, not an error.
    QCOMPARE(device.trackLength(1), 0);
    QTest::qSleep(200);
    QCOMPARE(device.position(), 0);
    QCOMPARE(device.trackLength(), length);
}

// An Info header whose frame count is 0xffffffff, as an encoder that never
// filled it in leaves it: the length is estimated from the bit rate, not
// taken from the count (some 31,000 hours).
void TestGstMediaDevice::impossibleFrameCountGivesEstimatedLength()
{
    // Encoded afresh because the test overwrites bytes in the file, which would spoil a shared
    // fixture.
    MAKE_FIXTURE(made, makeFfmpegTone(m_dir.path(), "made.mp3", MediaKind::Mp3Lame, 3000, 440));
    QFile file(QFile::decodeName(made));
    QVERIFY(file.open(QIODevice::ReadWrite));
    // indexOf() gives -1 when the header is absent, and 0 is ruled out as well, since the header
    // lies inside an MPEG frame whose own header comes before it.
    const qsizetype info = file.readAll().indexOf("Info");
    QVERIFY(info > 0);
    // The frame count comes after the four letters and four bytes of flags, hence 8. At 1152
    // samples a frame and 44.1 kHz, 4294967295 frames would last about 112 million seconds.
    QVERIFY(file.seek(info + 8));
    QCOMPARE(file.write(QByteArray(4, '\xff')), 4);
    file.close();

    GstMediaDevice device(kSink);
    device.setFileName(made);
    device.open();
    const int length = device.trackLength();
    QVERIFY2(length >= 2950 && length <= 3150, qPrintable(QString::number(length)));
    device.play();
    // qWait runs the event loop, unlike qSleep, so the length has to hold while the device handles
    // its events too.
    QTest::qWait(300);
    QCOMPARE(device.trackLength(), length);
}

void TestGstMediaDevice::playAdvances_data()
{
    addKindRows();
}

// Two readings 200 ms apart show that the position moves at about the speed of sound played, not
// merely that it left 0. Had first been 380, second could lie from 480 to 980. The upper bounds
// allow for a sleep that overruns on a busy machine.
void TestGstMediaDevice::playAdvances()
{
    QFETCH(MediaKind, kind);
    GstMediaDevice device(kSink);
    device.setFileName(m_long[kind]);
    device.open();
    device.play();
    QVERIFY(device.waitUntilPlaying(3000));
    QTest::qSleep(400);
    const int first = device.position();
    QVERIFY2(first >= 250 && first <= 900, qPrintable(QString::number(first)));
    QTest::qSleep(200);
    const int second = device.position();
    QVERIFY2(second >= first + 100 && second <= first + 600,
             qPrintable(QStringLiteral("%1 then %2").arg(first).arg(second)));
}

void TestGstMediaDevice::pauseTogglesAndStopHolds_data()
{
    QTest::addColumn<MediaKind>("kind");
    QTest::newRow("mp3-cbr") << MediaKind::Mp3Cbr;
    QTest::newRow("mpg") << MediaKind::Mpg;
}

// Takes one device through pause, resume, stop, a pause without effect and play. The sleeps before
// the last play() add up to about 800 ms of sound at most, so the 2000 ms file does not end on the
// way.
void TestGstMediaDevice::pauseTogglesAndStopHolds()
{
    QFETCH(MediaKind, kind);
    GstMediaDevice device(kSink);
    device.setFileName(m_long[kind]);
    device.open();
    device.play();
    QVERIFY(device.waitUntilPlaying(3000));
    QTest::qSleep(300);

    device.pause();
    // Gives the pipeline time to settle before the reading that the later one must equal exactly.
    QTest::qSleep(100);
    const int paused = device.position();
    QVERIFY2(paused >= 200, qPrintable(QString::number(paused)));
    QTest::qSleep(300);
    QCOMPARE(device.position(), paused);

    device.pause(); // resumes
    QTest::qSleep(300);
    const int resumed = device.position();
    QVERIFY2(resumed >= paused + 150,
             qPrintable(QStringLiteral("%1 -> %2").arg(paused).arg(resumed)));

    device.stop();
    QTest::qSleep(100);
    const int stopped = device.position();
    // Stopping keeps the place reached and does not go back to the start, so the play() further
    // down continues from here.
    QVERIFY(stopped >= resumed);
    QTest::qSleep(300);
    QCOMPARE(device.position(), stopped);

    device.pause(); // a stopped device stays stopped
    QTest::qSleep(300);
    QCOMPARE(device.position(), stopped);

    device.play();
    QTest::qSleep(300);
    QVERIFY(device.position() >= stopped + 150);
}

void TestGstMediaDevice::seekLeavesDeviceStopped_data()
{
    addKindRows();
}

// A seek may land up to 30 ms off, but whatever position is reported right after it must then
// hold, as the device does not play on by itself.
void TestGstMediaDevice::seekLeavesDeviceStopped()
{
    QFETCH(MediaKind, kind);
    GstMediaDevice device(kSink);
    device.setFileName(m_long[kind]);
    device.open();

    device.setPosition(1200);
    const int sought = device.position();
    QVERIFY2(qAbs(sought - 1200) <= 30, qPrintable(QString::number(sought)));
    QTest::qSleep(200);
    QCOMPARE(device.position(), sought);

    device.play();
    QVERIFY(device.waitUntilPlaying(3000));
    QTest::qSleep(300);
    const int played = device.position();
    // Playing on from 1200 for at least 300 ms should read about 1500. A device that had forgotten
    // the seek would read about 300, and the upper bound keeps clear of the end at 2000.
    QVERIFY2(played >= 1350 && played <= 1900, qPrintable(QString::number(played)));

    // Seeking while playing stops there too.
    device.setPosition(400);
    const int back = device.position();
    QVERIFY2(qAbs(back - 400) <= 30, qPrintable(QString::number(back)));
    QTest::qSleep(200);
    QCOMPARE(device.position(), back);

    // Out of range points are clamped to the media.
    device.setPosition(-500);
    QCOMPARE(device.position(), 0);
}

void TestGstMediaDevice::volumeReachesOnlyAnOpenDevice_data()
{
    QTest::addColumn<int>("volume");
    QTest::addColumn<double>("expected");
    QTest::newRow("silent") << 0 << 0.0;
    QTest::newRow("lowest step") << 1 << 0.001;
    QTest::newRow("quarter") << 250 << 0.25;
    QTest::newRow("default") << 500 << 0.5;
    QTest::newRow("full") << 1000 << 1.0;
    QTest::newRow("above range") << 1001 << 1.0;
    QTest::newRow("below range") << -1 << 0.0;
}

// Volume runs from 0 to 1000 and reaches the output as 0.0 to 1.0, clamped at both ends: 250 gives
// 0.25, 1001 gives 1.0. The value set before open() must leave no trace, so the first reading is
// full volume in every row.
void TestGstMediaDevice::volumeReachesOnlyAnOpenDevice()
{
    QFETCH(int, volume);
    QFETCH(double, expected);
    GstMediaDevice device(kSink);
    device.setVolume(volume); // nothing open: no effect
    device.setFileName(m_long[MediaKind::Wav]);
    device.open();
    QCOMPARE(device.outputVolume(), 1.0);
    device.setVolume(volume);
    // playbin keeps the volume as a float.
    QVERIFY2(qAbs(device.outputVolume() - expected) < 1e-6,
             qPrintable(QString::number(device.outputVolume(), 'g', 10)));
    // A new open starts at the volume set last.
    device.open();
    QVERIFY(qAbs(device.outputVolume() - expected) < 1e-6);
    // Or at the opening volume given since.
    device.setOpeningVolume(volume / 2);
    device.open();
    QVERIFY(qAbs(device.outputVolume() - std::clamp(volume / 2, 0, 1000) / 1000.0) < 1e-6);
}

// Rows carry paths, not kinds, so that the truncated copies can go through the same test. The maps
// are already filled, as initTestCase() runs before any _data slot.
void TestGstMediaDevice::endOfStreamReportsLength_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<bool>("intact");
    for (const MediaKind kind : kAllKinds)
        QTest::newRow(mediaKindName(kind)) << m_short[kind] << true;
    QTest::newRow("truncated mp3-cbr") << m_truncatedCbr << false;
    QTest::newRow("truncated mp3-vbr") << m_truncatedVbr << false;
    QTest::newRow("truncated wma") << m_truncatedWma << false;
}

// At the end position() and trackLength() must be equal to the millisecond, even where a header
// states more sound than the file holds. The test asks only that the two meet, not which of them
// gives way.
void TestGstMediaDevice::endOfStreamReportsLength()
{
    QFETCH(QByteArray, path);
    QFETCH(bool, intact);
    GstMediaDevice device(kSink);
    device.setFileName(path);
    device.open();
    QVERIFY(device.trackLength() > 0);
    device.play();
    const int last = playToEnd(device, 5000);
    QVERIFY2(last >= 0, "position left 0..length while playing");
    QCOMPARE(last, device.trackLength());
    QTest::qSleep(100);
    QCOMPARE(device.position(), device.trackLength());
    // A cut file may or may not report an error, so that is left unchecked; an intact one must
    // report none.
    if (intact)
        QCOMPARE(device.takeStreamError(), QString());

    // Back to the start, the media plays again.
    device.setPosition(0);
    QCOMPARE(device.position(), 0);
    device.play();
    QTest::qSleep(200);
    QVERIFY(device.position() > 0);
    QVERIFY(device.position() < device.trackLength());
}

// A failure part way counts as the end of the media: the position goes to the full length and the
// device stays open with its id. The error is kept aside until takeStreamError() fetches it, which
// also clears it, so a second call gives an empty string.
void TestGstMediaDevice::streamErrorEndsMedia()
{
    // The sink fails after a few buffers, as a decoder meeting a broken
    // stream part way would.
    GstMediaDevice device("identity error-after=10 ! fakesink sync=true");
    device.setFileName(m_long[MediaKind::Mp3Cbr]);
    device.open();
    const int length = device.trackLength();
    device.play();
    QCOMPARE(playToEnd(device, 3000), length);
    QCOMPARE(device.position(), length);
    const QString error = device.takeStreamError();
    QVERIFY2(error.contains(QFile::decodeName(m_long[MediaKind::Mp3Cbr])), qPrintable(error));
    QVERIFY2(error.contains(QLatin1String("Failed after iterations as requested.")),
             qPrintable(error));
    QCOMPARE(device.takeStreamError(), QString());
    QCOMPARE(device.position(), length);
    QVERIFY(device.deviceId() != 0);

    // Seeking starts the failed pipeline afresh.
    device.setPosition(0);
    QCOMPARE(device.position(), 0);
    device.play();
    QCOMPARE(playToEnd(device, 3000), length);
    QVERIFY(!device.takeStreamError().isEmpty());
}

void TestGstMediaDevice::openFailsAtOnce_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QString>("reason");

    const QString dir = m_dir.path();
    MAKE_FIXTURE(text, makeTextFile(dir, "text.mp3"));
    MAKE_FIXTURE(empty, makeTextFile(dir, "empty.mp3", QByteArray()));
    const QByteArray folder = QFile::encodeName(dir) + "/folder.mp3";
    QVERIFY(QDir().mkpath(QFile::decodeName(folder)));
    // Opening a pipe for reading blocks until a writer comes, and none ever does. The device has
    // to turn it away by its file type, before reading from it.
    const QByteArray fifo = QFile::encodeName(dir) + "/pipe.mp3";
    QVERIFY(::mkfifo(fifo.constData(), 0600) == 0);

    QTest::newRow("text named .mp3")
        << text << QStringLiteral("Could not determine type of stream.");
    QTest::newRow("empty file") << empty << QStringLiteral("Stream contains no data.");
    QTest::newRow("missing") << QFile::encodeName(dir) + "/missing.mp3"
                             << QStringLiteral("Resource not found.");
    // Here a regular file stands where the path needs a directory.
    QTest::newRow("through a file") << text + "/inner.mp3" << QStringLiteral("Resource not found.");
    QTest::newRow("no name") << QByteArray() << QStringLiteral("Resource not found.");
    QTest::newRow("directory") << folder << QStringLiteral("Це не звичайний файл.");
    QTest::newRow("fifo") << fifo << QStringLiteral("Це не звичайний файл.");
}

// A good file is opened and playing first, so the failed open() has something to close. The
// message must give both the reason and the name in quotes, which for the row without a name is an
// empty pair.
void TestGstMediaDevice::openFailsAtOnce()
{
    QFETCH(QByteArray, path);
    QFETCH(QString, reason);
    GstMediaDevice device(kSink);
    device.setFileName(m_long[MediaKind::Wav]);
    device.open();
    device.play();

    device.setFileName(path);
    // Declared outside the try block so that the checks on the message can follow the handler.
    QString text;
    try {
        device.open();
        QFAIL("open() succeeded");
    } catch (const EMCIDeviceError &error) {
        text = error.text();
    }
    QVERIFY2(text.contains(reason), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("\"%1\"").arg(QFile::decodeName(path))),
             qPrintable(text));

    // What was open before is closed, and the closed device ignores commands.
    QCOMPARE(device.deviceId(), uint16_t(0));
    QCOMPARE(device.position(), 0);
    QCOMPARE(device.trackLength(), 0);
    device.setVolume(300);
    QCOMPARE(device.outputVolume(), 0.0);
    device.play();
    device.setPosition(500);
    QCOMPARE(device.position(), 0);
}

void TestGstMediaDevice::nonUtf8FileNamePlays()
{
    // Besides two bytes that are not valid UTF-8, the name holds characters with a meaning in a
    // URI: an unescaped # would start a fragment, and %41 would be read as the letter A.
    const QByteArray name = "caf\xe9 \xff #1 %41.mp3";
    QVERIFY(QString::fromUtf8(name).toUtf8() != name); // really not UTF-8
    MAKE_FIXTURE(path, makeTone(m_dir.path(), name, MediaKind::Mp3Cbr, kShortMs));
    // QTemporaryDir cannot remove a name that is not UTF-8.
    const auto removeFile = qScopeGuard([&path] { ::unlink(path.constData()); });
    // The word struct is needed because stat is also the name of the function called below. That
    // call confirms that the file exists under these exact bytes.
    struct stat info {};
    QVERIFY(::stat(path.constData(), &info) == 0);

    GstMediaDevice device(kSink);
    device.setFileName(path);
    QCOMPARE(device.fileName(), path);
    device.open();
    QVERIFY(device.trackLength() >= kShortMs - 5);
    device.play();
    QCOMPARE(playToEnd(device, 5000), device.trackLength());
}

// Each open() must give an id that is not 0 and differs from the one before, and must replace
// media that is still playing with the new file, stopped at 0.
void TestGstMediaDevice::reopenStartsAfreshWithNewId()
{
    GstMediaDevice device(kSink);
    device.setFileName(m_long[MediaKind::Wma]);
    device.open();
    const uint16_t first = device.deviceId();
    device.play();
    QTest::qSleep(300);
    QVERIFY(device.position() > 0);

    device.setFileName(m_long[MediaKind::Mp3Vbr]);
    device.open();
    const uint16_t second = device.deviceId();
    QVERIFY(second != 0 && second != first);
    QCOMPARE(device.position(), 0);
    QTest::qSleep(200);
    QCOMPARE(device.position(), 0); // stopped, not playing on

    device.setFileName(m_short[MediaKind::Wav]);
    device.open();
    QVERIFY(device.deviceId() != 0 && device.deviceId() != second);
    QVERIFY(qAbs(device.trackLength() - kShortMs) <= 5);
}

void TestGstMediaDevice::videoOnlyFileHasNoAudio()
{
    // An MPEG system stream with a video stream and no sound.
    const QString path = m_dir.filePath(QStringLiteral("video only.mpg"));
    // The muxer is named first and the video branch joins it at the end through "mux.". 25 frames
    // at 25 a second make one second of video. The arguments go without a shell, so the space in
    // the path needs no quotes.
    QProcess launch;
    launch.start(QStringLiteral("gst-launch-1.0"),
                 {QStringLiteral("-q"), QStringLiteral("avmux_mpeg"), QStringLiteral("name=mux"),
                  QStringLiteral("!"), QStringLiteral("filesink"),
                  QStringLiteral("location=") + path, QStringLiteral("videotestsrc"),
                  QStringLiteral("num-buffers=25"), QStringLiteral("!"),
                  QStringLiteral("video/x-raw,format=I420,width=64,height=64,framerate=25/1"),
                  QStringLiteral("!"), QStringLiteral("mpeg2enc"), QStringLiteral("format=3"),
                  QStringLiteral("!"), QStringLiteral("mpegvideoparse"), QStringLiteral("!"),
                  QStringLiteral("mux.")});
    // waitForFinished() is also false when the program could not be started, so a missing tool
    // fails here and not later as a puzzling open().
    QVERIFY(launch.waitForFinished(60000) && launch.exitCode() == 0);
    GstMediaDevice device(kSink);
    device.setFileName(QFile::encodeName(path));
    try {
        device.open();
        QFAIL("open() succeeded");
    } catch (const EMCIDeviceError &error) {
        QVERIFY2(error.text().contains(QStringLiteral("У файлі немає звукового потоку.")),
                 qPrintable(error.text()));
    }
    QCOMPARE(device.deviceId(), uint16_t(0));
}

// Tags must be there as soon as open() returns, without playing. The untagged WAV opened
// afterwards shows that a new open() drops the title and picture of the file before.
void TestGstMediaDevice::tagsComeFromTheStream()
{
    GstMediaDevice device("fakesink sync=false");
    QCOMPARE(device.tags().title, QString());
    const QByteArray png = makeCoverPng(Qt::red);
    QVERIFY(!png.isEmpty());
    const QByteArray tagged = QFile::encodeName(m_dir.filePath("tagged.mp3"));
    QFile file(QFile::decodeName(tagged));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QFile plain(QFile::decodeName(m_short.value(MediaKind::Mp3Cbr)));
    QVERIFY(plain.open(QIODevice::ReadOnly));
    // The tag goes in front of the unchanged MP3 data, where ID3v2 is looked for.
    file.write(id3Tag("A Song", "A Band", "A Record", png) + plain.readAll());
    file.close();

    device.setFileName(tagged);
    device.open();
    const MediaDevice::TrackTags tags = device.tags();
    QCOMPARE(tags.title, QStringLiteral("A Song"));
    QCOMPARE(tags.artist, QStringLiteral("A Band"));
    QCOMPARE(tags.album, QStringLiteral("A Record"));
    QCOMPARE(tags.imageType, QByteArray("image/png"));
    QCOMPARE(tags.image, png);

    device.setFileName(m_short.value(MediaKind::Wav));
    device.open();
    QCOMPARE(device.tags().title, QString());
    QVERIFY(device.tags().image.isEmpty());
}

void TestGstMediaDevice::tagsOfEachFormat_data()
{
    QTest::addColumn<MediaKind>("kind");
    for (const MediaKind kind :
         {MediaKind::Flac, MediaKind::Vorbis, MediaKind::Opus, MediaKind::M4a, MediaKind::Mp3Lame})
        QTest::newRow(mediaKindName(kind)) << kind;
}

// Each format's own way of tagging: Vorbis comments (a picture block among
// them in Ogg), MP4 atoms, ID3v2.
void TestGstMediaDevice::tagsOfEachFormat()
{
    QFETCH(MediaKind, kind);
    const QByteArray png = makeCoverPng(Qt::red);
    QVERIFY(!png.isEmpty());
    // The Cyrillic text lies outside Latin-1, so a format whose text is decoded with the wrong
    // encoding fails the comparison.
    const FixtureTags written{"Пісня", "Гурт", "Платівка", png};
    MAKE_FIXTURE(path, makeFfmpegTone(m_dir.path(), "tagged." + mediaSuffix(kind), kind, kShortMs,
                                      440, &written));
    GstMediaDevice device("fakesink sync=false");
    device.setFileName(path);
    device.open();
    const MediaDevice::TrackTags tags = device.tags();
    QCOMPARE(tags.title, QStringLiteral("Пісня"));
    QCOMPARE(tags.artist, QStringLiteral("Гурт"));
    QCOMPARE(tags.album, QStringLiteral("Платівка"));
    QCOMPARE(tags.imageType, QByteArray("image/png"));
    QCOMPARE(tags.image, png);
    // The length is exact for these formats, so neither the tag nor the picture may be counted as
    // sound.
    QCOMPARE(device.trackLength(), kShortMs);
}

// Nothing asks the device: its event loop alone hears that the queued file
// began and that the media then ended, and says so to the listener.
void TestGstMediaDevice::newsComesFromTheEventLoop()
{
    GstMediaDevice device(kSink);
    int news = 0;
    bool queuedStarted = false;
    bool ended = false;
    // queuedStarted is latched, so later news cannot clear it once a start has been taken. ended
    // looks at it first, so the end of the first file is not mistaken for the end of the queued
    // one.
    device.setNewsListener([&] {
        ++news;
        queuedStarted = queuedStarted || device.takeQueuedStart();
        ended = queuedStarted && device.position() == device.trackLength();
    });
    const QByteArray next = m_short[MediaKind::Wav];
    bool asked = false;
    // std::exchange returns the old value, so the first call hands over the file and later ones
    // give an empty name, which leaves nothing more to queue.
    device.setNextFileSource([&] { return std::exchange(asked, true) ? QByteArray() : next; });
    device.setFileName(m_short[MediaKind::Mp3Vbr]);
    device.open();
    device.play();
    // The macro runs the event loop while it waits, which is what lets the listener be called at
    // all. The limit is 3 * 600 + 3000 = 4800 ms.
    QTRY_VERIFY_WITH_TIMEOUT(queuedStarted, 3 * kShortMs + 3000);
    QCOMPARE(device.fileName(), next);
    QTRY_VERIFY_WITH_TIMEOUT(ended, 2 * kShortMs + 3000);
    QVERIFY(news > 0);
}

// Creates a QCoreApplication, which provides the event loop without needing a display.
QTEST_GUILESS_MAIN(TestGstMediaDevice)
#include "tst_gstmediadevice.moc"
