// Media with next to no sound on the real GStreamer device: a wav without a
// sample, one whose sizes wrapped past 4 GB, and one of a single sample
// played with repeat on. Each open answers at once with what the file is, and
// a list of tracks that end as they begin does not go round for ever.
#include "app/openfailuretext.h"
#include "app/tform1.h"
#include "core/apperror.h"
#include "mediafixtures.h"
#include "playback/gstmediadevice.h"
#include "recordingdialogs.h"
#include "testfiles.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <QTest>
#include <QTimer>

namespace {

constexpr char kSink[] = "audioconvert ! audio/x-raw,format=F32LE ! fakesink sync=true";

// A 16-bit stereo 44.1 kHz wav header whose data chunk counts `dataBytes`.
QByteArray wavHeader(quint32 dataBytes)
{
    QByteArray header(44, '\0');
    char *at = header.data();
    memcpy(at, "RIFF", 4);
    qToLittleEndian<quint32>(36 + dataBytes, at + 4);
    memcpy(at + 8, "WAVEfmt ", 8);
    qToLittleEndian<quint32>(16, at + 16);
    qToLittleEndian<quint16>(1, at + 20);         // PCM
    qToLittleEndian<quint16>(2, at + 22);         // channels
    qToLittleEndian<quint32>(44100, at + 24);     // rate
    qToLittleEndian<quint32>(44100 * 4, at + 28); // bytes a second
    qToLittleEndian<quint16>(4, at + 32);         // bytes a frame
    qToLittleEndian<quint16>(16, at + 34);        // bits
    memcpy(at + 36, "data", 4);
    qToLittleEndian<quint32>(dataBytes, at + 40);
    return header;
}

// A wav of `frames` frames of a quiet constant sound.
QByteArray makeWav(const QString &dir, const char *name, int frames)
{
    QByteArray content = wavHeader(quint32(frames) * 4);
    for (int i = 0; i < frames * 2; ++i)
        content.append("\x00\x10", 2);
    const QString path = dir + '/' + QLatin1String(name);
    if (!writeFile(path, content))
        qFatal("cannot write %s", name);
    return QFile::encodeName(path);
}

// A wav of 6.35 GB, sparse, whose 32-bit sizes wrapped round.
QByteArray makeWrappedWav(const QString &dir)
{
    constexpr qint64 kSize = 6350000000;
    const QString path = dir + QStringLiteral("/wrapped.wav");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(wavHeader(quint32((kSize - 44) & 0xFFFFFFFF))) != 44 || !file.resize(kSize))
        qFatal("cannot write the wrapped wav");
    return QFile::encodeName(path);
}

// The longest time the event loop went without turning, while it lives.
class LoopWatch {
public:
    LoopWatch()
    {
        m_clock.start();
        QObject::connect(&m_beat, &QTimer::timeout,
                         [this] { m_longest = std::max(m_longest, m_clock.restart()); });
        m_beat.start(10);
    }
    qint64 longestMs() const { return m_longest; }

private:
    QTimer m_beat;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

} // namespace

class TestEmptyMedia : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void openSaysWhatTheFileIs_data();
    void openSaysWhatTheFileIs();
    void anEmptyNextTrackIsReportedAtOnce_data();
    void anEmptyNextTrackIsReportedAtOnce();
    void tracksThatEndAsTheyBeginDoNotGoRound_data();
    void tracksThatEndAsTheyBeginDoNotGoRound();

private:
    QTemporaryDir m_dir;
    QByteArray m_noSamples;
    QByteArray m_oneSample;
    QByteArray m_wrapped;
    QByteArray m_tone;
};

void TestEmptyMedia::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString dir = m_dir.path();
    m_noSamples = makeWav(dir, "no samples.wav", 0);
    m_oneSample = makeWav(dir, "one sample.wav", 1);
    m_wrapped = makeWrappedWav(dir);
    try {
        m_tone = makeTone(dir, "tone.wav", MediaKind::Wav, 400);
    } catch (const MediaFixtureError &error) {
        QFAIL(error.what());
    }
}

void TestEmptyMedia::openSaysWhatTheFileIs_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no samples") << "no samples" << QStringLiteral("У файлі немає звуку.");
    QTest::newRow("sizes wrapped past 4 GB")
        << "wrapped" << QStringLiteral("Файл WAV більший за 4 ГБ");
}

// Opened first and after a track that played: the open fails well within its
// bound of 5 s, and the next file opens.
void TestEmptyMedia::openSaysWhatTheFileIs()
{
    QFETCH(QString, file);
    QFETCH(QString, reason);
    const QByteArray path = file == "wrapped" ? m_wrapped : m_noSamples;
    GstMediaDevice device(kSink);
    for (int round = 0; round < 2; ++round) {
        device.setFileName(path);
        QElapsedTimer opening;
        opening.start();
        try {
            device.open();
            QFAIL("open() succeeded");
        } catch (const EMCIDeviceError &error) {
            QVERIFY2(error.text().contains(reason), qPrintable(error.text()));
        }
        QVERIFY2(opening.elapsed() < 1500, qPrintable(QString::number(opening.elapsed())));
        QCOMPARE(device.deviceId(), uint16_t(0));
        device.setFileName(m_tone);
        device.open();
        device.play();
        QTRY_COMPARE_WITH_TIMEOUT(device.position(), device.trackLength(), 5000);
    }
}

void TestEmptyMedia::anEmptyNextTrackIsReportedAtOnce_data()
{
    QTest::addColumn<bool>("heardFirst");
    QTest::newRow("after a track of one sample") << false;
    QTest::newRow("queued behind a track that is heard") << true;
}

// After a track that plays, an entry without a sample: its box says so soon
// after the track before it ended, and the window's thread was never held for long.
void TestEmptyMedia::anEmptyNextTrackIsReportedAtOnce()
{
    QFETCH(bool, heardFirst);
    QTemporaryDir home;
    QVERIFY(
        writeFile(home.filePath(QStringLiteral("o_playlist.ini")),
                  (heardFirst ? m_tone : m_oneSample) + '\n' + m_noSamples + '\n' + m_tone + '\n'));
    RecordingDialogs dialogs;
    TForm1 window(std::make_unique<GstMediaDevice>(kSink), dialogs, QFile::encodeName(home.path()));
    window.povt->setChecked(false);
    const LoopWatch watch;
    window.selectRow(0);
    window.ListBox1DblClick();
    QTRY_COMPARE_WITH_TIMEOUT(dialogs.messages.size(), 1, 5000);
    QCOMPARE(dialogs.messages[0].text, OpenFailureText(ConfiguredSupportAddress()));
    QVERIFY2(dialogs.messages[0].details.contains(QFile::decodeName(m_noSamples)) &&
                 dialogs.messages[0].details.contains(QStringLiteral("У файлі немає звуку.")),
             qPrintable(dialogs.messages[0].details));
    QVERIFY2(watch.longestMs() < 1000, qPrintable(QString::number(watch.longestMs())));
    QCOMPARE(window.playbackStatus(), TForm1::PlaybackStatus::Stopped);
}

void TestEmptyMedia::tracksThatEndAsTheyBeginDoNotGoRound_data()
{
    QTest::addColumn<QList<int>>("entries"); // 0: one sample, 1: a tone of 400 ms
    QTest::addColumn<bool>("goesOn");
    QTest::newRow("one entry of one sample") << QList<int>{0} << false;
    QTest::newRow("three of one sample") << QList<int>{0, 0, 0} << false;
    QTest::newRow("one sample between tones") << QList<int>{1, 0, 1} << true;
}

// With repeat on: entries that end as they begin stop playback, as an entry
// that cannot be played does, after one round at most; among tracks that are
// heard they are passed over.
void TestEmptyMedia::tracksThatEndAsTheyBeginDoNotGoRound()
{
    QFETCH(QList<int>, entries);
    QFETCH(bool, goesOn);
    QByteArray list;
    for (const int entry : entries)
        list += (entry == 0 ? m_oneSample : m_tone) + '\n';
    QTemporaryDir home;
    QVERIFY(writeFile(home.filePath(QStringLiteral("o_playlist.ini")), list));
    RecordingDialogs dialogs;
    TForm1 window(std::make_unique<GstMediaDevice>(kSink), dialogs, QFile::encodeName(home.path()));
    QVERIFY(window.povt->isChecked());
    int starts = 0;
    connect(&window, &TForm1::trackStarted, this, [&] { ++starts; });
    window.selectRow(0);
    window.ListBox1DblClick();
    QTest::qWait(2500);

    if (goesOn) {
        QVERIFY2(dialogs.messages.isEmpty(), qPrintable(dialogs.texts().join('\n')));
        QCOMPARE(window.playbackStatus(), TForm1::PlaybackStatus::Playing);
        QVERIFY2(starts >= 4, qPrintable(QString::number(starts)));
        return;
    }
    QCOMPARE(window.playbackStatus(), TForm1::PlaybackStatus::Stopped);
    QVERIFY2(starts <= entries.size(), qPrintable(QString::number(starts)));
    QCOMPARE(dialogs.texts(), QStringList{OpenFailureText(ConfiguredSupportAddress())});
    QVERIFY2(dialogs.messages[0].details.contains(QStringLiteral("щойно почався")),
             qPrintable(dialogs.messages[0].details));
    // Play starts again from the selected row.
    window.playClick();
    QCOMPARE(window.playbackStatus(), TForm1::PlaybackStatus::Playing);
}

QTEST_MAIN(TestEmptyMedia)
#include "tst_emptymedia.moc"
