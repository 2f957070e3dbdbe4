// Entries of different formats follow each other on one sound-server stream
// (pulsesink on a private PulseAudio with a null sink): the server sees no
// stream closed and opened between them, and the recording of the sink's
// monitor holds no silence at the joins.
#include "app/tform1.h"
#include "pitchedtone.h"
#include "playback/gstmediadevice.h"
#include "playlist/playlistmodel.h"
#include "privatesoundserver.h"
#include "recordingdialogs.h"
#include "testfiles.h"

#include <cmath>
#include <optional>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QProcess>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(ToneFormat)

namespace {

constexpr int kToneMs = 1500;
constexpr int kRate = 44100;

// The longest run of silent frames between the first and the last audible
// one of a float32 stereo recording at kRate, in milliseconds.
double longestSilenceMs(const QByteArray &recording)
{
    const auto *samples = reinterpret_cast<const float *>(recording.constData());
    const qsizetype frames = recording.size() / qsizetype(2 * sizeof(float));
    qsizetype last = -1;
    qsizetype longest = 0;
    for (qsizetype i = 0; i < frames; ++i) {
        // Below about -40 dB of full scale counts as silence.
        if (std::fabs(samples[2 * i]) < 0.01f && std::fabs(samples[2 * i + 1]) < 0.01f)
            continue;
        if (last >= 0)
            longest = std::max(longest, i - last - 1);
        last = i;
    }
    return longest * 1000.0 / kRate;
}

} // namespace

class TestOneOutput : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void formatsShareOneStream_data();
    void formatsShareOneStream();
    void switchedEntryPlaysAtOnce();
    void playAfterPauseGoesOnWhereItStood();

private:
    QTemporaryDir m_dir;
    std::optional<PrivateSoundServer> m_server;
};

void TestOneOutput::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_server.emplace();
    if (!m_server->isRunning())
        QSKIP(qPrintable(QStringLiteral("no private sound server: %1").arg(m_server->failure())));
    qputenv("PULSE_SERVER", m_server->address());
}

void TestOneOutput::cleanupTestCase()
{
    qunsetenv("PULSE_SERVER");
    m_server.reset();
}

void TestOneOutput::formatsShareOneStream_data()
{
    QTest::addColumn<ToneFormat>("first");
    QTest::addColumn<ToneFormat>("second");
    // The longest silence allowed between the two: none for formats that say
    // where their sound lies; the second's own codec delay otherwise.
    QTest::addColumn<double>("allowedSilenceMs");
    // 16-bit samples, then float ones.
    QTest::newRow("flac, vorbis") << ToneFormat::Flac << ToneFormat::Vorbis << 1.0;
    // 44.1 kHz, then 48 kHz.
    QTest::newRow("vorbis, opus") << ToneFormat::Vorbis << ToneFormat::Opus << 1.0;
    QTest::newRow("wav, opus") << ToneFormat::Wav << ToneFormat::Opus << 1.0;
    // mpg123, then libav's AAC; libav's WMA (2048 frames of delay, 46.4 ms), then
    // MPEG audio beside a video stream (its decoder's 481 frames, 10.9 ms).
    QTest::newRow("mp3, m4a") << ToneFormat::Mp3Info << ToneFormat::M4a << 1.0;
    QTest::newRow("m4a, wma") << ToneFormat::M4a << ToneFormat::Wma << 47.0;
    QTest::newRow("wma, mpg") << ToneFormat::Wma << ToneFormat::Mpg << 11.5;
}

void TestOneOutput::formatsShareOneStream()
{
    QFETCH(ToneFormat, first);
    QFETCH(ToneFormat, second);
    QFETCH(double, allowedSilenceMs);
    QTemporaryDir home;
    QByteArray paths;
    try {
        const QString dir = home.path();
        paths = makePitchedTone(dir, "1." + toneFormatSuffix(first), first, kToneMs, 440) + '\n' +
                makePitchedTone(dir, "2." + toneFormatSuffix(second), second, kToneMs, 660) + '\n';
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
    QVERIFY(writeFile(home.filePath(QStringLiteral("o_playlist.ini")), paths));

    QProcess recorder;
    recorder.start(QStringLiteral("parec"),
                   {QStringLiteral("--server=%1").arg(QString::fromLocal8Bit(m_server->address())),
                    QStringLiteral("--latency-msec=5"), QStringLiteral("-d"),
                    QStringLiteral("null.monitor"), QStringLiteral("--format=float32le"),
                    QStringLiteral("--rate=%1").arg(kRate), QStringLiteral("--channels=2"),
                    QStringLiteral("--raw")});
    QVERIFY2(recorder.waitForStarted(5000), qPrintable(recorder.errorString()));
    QTest::qWait(300);

    RecordingDialogs dialogs;
    TForm1 window(std::make_unique<GstMediaDevice>(), dialogs, QFile::encodeName(home.path()));
    window.povt->setChecked(false);
    window.selectRow(0);
    window.ListBox1DblClick();
    QList<int> ids;
    QTRY_VERIFY_WITH_TIMEOUT(!(ids = m_server->streamIds()).isEmpty(), 5000);
    const QList<int> firstIds = ids;
    QTRY_COMPARE_WITH_TIMEOUT(window.selectedRow(), 1, kToneMs + 3000);
    QTest::qWait(300);
    QCOMPARE(m_server->streamIds(), firstIds);
    QTRY_VERIFY_WITH_TIMEOUT(!window.TrackBar2->isEnabled(), kToneMs + 3000);
    QTest::qWait(300);
    recorder.terminate();
    QVERIFY(recorder.waitForFinished(5000));
    QVERIFY(dialogs.messages.isEmpty());

    const QByteArray recording = recorder.readAllStandardOutput();
    QVERIFY2(recording.size() > 2 * kToneMs * kRate / 1000 * 2 * qsizetype(sizeof(float)),
             qPrintable(QString::number(recording.size())));
    const double silence = longestSilenceMs(recording);
    QVERIFY2(silence <= allowedSilenceMs,
             qPrintable(QStringLiteral("%1 ms of silence").arg(silence)));
}

// The null sink, which nobody records here, sleeps in 2 s blocks while no
// stream asks for less: an entry picked while another plays must not wait
// for such a block to end. Whichever way it is picked, it plays on the
// stream the first entry opened; its position leaves 0 at once and runs in time.
void TestOneOutput::switchedEntryPlaysAtOnce()
{
    QTemporaryDir home;
    QByteArray paths;
    try {
        for (int i = 1; i <= 3; ++i)
            paths += makePitchedTone(home.path(), QByteArray::number(i) + ".wav", ToneFormat::Wav,
                                     6000, 300 * i) +
                     '\n';
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
    QVERIFY(writeFile(home.filePath(QStringLiteral("o_playlist.ini")), paths));
    RecordingDialogs dialogs;
    auto owned = std::make_unique<GstMediaDevice>();
    GstMediaDevice &device = *owned;
    TForm1 window(std::move(owned), dialogs, QFile::encodeName(home.path()));
    window.povt->setChecked(false);
    window.selectRow(0);
    window.ListBox1DblClick();
    // The sink has woken from its long block; then the track plays on with
    // only the window asking where it is, once a second.
    QTRY_VERIFY_WITH_TIMEOUT(device.position() >= 2500, 10000);
    QTest::qWait(1500);
    const QList<int> firstIds = m_server->streamIds();
    QCOMPARE(firstIds.size(), 1);

    struct Pick {
        const char *how;
        int row;
    };
    for (const Pick &pick : {Pick{"double-click", 1}, Pick{"Next", 2}, Pick{"Previous", 1}}) {
        QElapsedTimer sincePick;
        sincePick.start();
        if (qstrcmp(pick.how, "Next") == 0) {
            window.nextClick();
        } else if (qstrcmp(pick.how, "Previous") == 0) {
            window.PrevClick();
        } else {
            window.selectRow(pick.row);
            window.ListBox1DblClick();
        }
        QCOMPARE(window.playlistModel().playingRow(), pick.row);
        QVERIFY(QTest::qWaitFor([&] { return device.position() >= 1000; }, 10000));
        // A second of the track played in a second and a little more.
        const qint64 lateMs = sincePick.elapsed() - 1000;
        QVERIFY2(lateMs <= 250,
                 qPrintable(QStringLiteral("%1: %2 ms late").arg(pick.how).arg(lateMs)));
        QVERIFY2(m_server->streamIds() == firstIds, pick.how);
    }
    QVERIFY(dialogs.messages.isEmpty());
}

// The first Play on a sink nobody records waits for the sink's long block
// while the clock runs on; Pause and Play must not then skip that time, nor
// the rest of the track: the track goes on where it stood, in time.
void TestOneOutput::playAfterPauseGoesOnWhereItStood()
{
    QTemporaryDir home;
    QByteArray path;
    try {
        path = makePitchedTone(home.path(), "long.wav", ToneFormat::Wav, 20000, 440);
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
    GstMediaDevice device;
    device.setFileName(path);
    device.open();
    device.play();
    QTest::qWait(2500);
    device.pause();
    const int paused = device.position();
    QTest::qWait(1000);
    QVERIFY2(qAbs(device.position() - paused) <= 100, qPrintable(QString::number(paused)));

    device.pause();
    QTest::qWait(1000);
    const int moved = device.position() - paused;
    QVERIFY2(moved >= 750 && moved <= 1250,
             qPrintable(QStringLiteral("%1 ms on from %2 ms").arg(moved).arg(paused)));
    QTest::qWait(1000);
    const int movedAgain = device.position() - paused;
    QVERIFY2(movedAgain >= 1750 && movedAgain <= 2250,
             qPrintable(QStringLiteral("%1 ms on from %2 ms").arg(movedAgain).arg(paused)));
    QCOMPARE(device.takeStreamError(), QString());
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    TestOneOutput test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_oneoutput.moc"
