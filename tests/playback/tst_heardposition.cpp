// The device playing into a real sound server (a private PulseAudio with a
// null sink, its monitor recorded): the position it tells follows what is
// heard, from the first Play on and through muting, and the first Play opens
// one stream on the server.
#include "app/tform1.h"
#include "heardposition.h"
#include "playback/gstmediadevice.h"
#include "privatesoundserver.h"
#include "rampedtone.h"
#include "recordingdialogs.h"
#include "testfiles.h"

#include <optional>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Clock = HeardPosition::Clock;

// How far the position may stand from the sound heard.
constexpr double kAlongsideMs = 30;

// The server's stream events as `pactl subscribe` prints them, e.g.
// "Event 'new' on sink-input #3".
class StreamEvents {
public:
    explicit StreamEvents(const QByteArray &server)
    {
        m_pactl.start(QStringLiteral("pactl"),
                      {QStringLiteral("--server=%1").arg(QString::fromLocal8Bit(server)),
                       QStringLiteral("subscribe")});
        m_pactl.waitForStarted(5000);
    }
    ~StreamEvents()
    {
        m_pactl.kill();
        m_pactl.waitForFinished(2000);
    }
    // The streams made and removed so far ("new", "remove"), in order.
    QStringList sinkInputEvents()
    {
        m_seen += QString::fromUtf8(m_pactl.readAllStandardOutput());
        QStringList events;
        for (const QString &line : m_seen.split(QLatin1Char('\n'))) {
            const QString event = line.section(QLatin1Char('\''), 1, 1);
            if (line.contains(QStringLiteral("sink-input")) && event != QStringLiteral("change"))
                events << event;
        }
        return events;
    }

private:
    QProcess m_pactl;
    QString m_seen;
};

double msSince(Clock::time_point from)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

} // namespace

class TestHeardPosition : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void firstPlayFollowsTheSound();
    void mutingKeepsTime();
    void mutingOftenKeepsTime();
    void homeOnTheVolumeSliderMutesInTime();

private:
    // Fails the test when the position stands further from the sound than
    // kAlongsideMs at any moment sound is heard within `forMs`; gives how
    // many moments were compared.
    int followSound(GstMediaDevice &device, HeardPosition &heard, int forMs);

    QTemporaryDir m_dir;
    QByteArray m_tone;
    std::optional<PrivateSoundServer> m_server;
};

void TestHeardPosition::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_tone = RampedTone::write(m_dir.path(), "ramp.wav", 15000);
    QVERIFY(!m_tone.isEmpty());
    m_server.emplace();
    if (!m_server->isRunning())
        QSKIP(qPrintable(QStringLiteral("no private sound server: %1").arg(m_server->failure())));
    qputenv("PULSE_SERVER", m_server->address());
}

void TestHeardPosition::cleanupTestCase()
{
    qunsetenv("PULSE_SERVER");
    m_server.reset();
}

int TestHeardPosition::followSound(GstMediaDevice &device, HeardPosition &heard, int forMs)
{
    QElapsedTimer timer;
    timer.start();
    int compared = 0;
    double worst = 0;
    while (!timer.hasExpired(forMs)) {
        QTest::qWait(10);
        const std::optional<double> before = heard.nowMs();
        const int position = device.position();
        const std::optional<double> after = heard.nowMs();
        if (!before || !after)
            continue;
        ++compared;
        const double off = position - (*before + *after) / 2;
        if (qAbs(off) > qAbs(worst))
            worst = off;
        if (qAbs(off) > kAlongsideMs)
            qWarning("at %d ms the sound was heard at %.0f ms", position, (*before + *after) / 2);
    }
    qInfo("%d moments compared, the position at most %.1f ms from the sound", compared, worst);
    if (qAbs(worst) > kAlongsideMs)
        QTest::qFail("the position stood apart from the sound", __FILE__, __LINE__);
    return compared;
}

// From the first Play on, one stream on the server, and the position where
// the sound is, its first second included.
void TestHeardPosition::firstPlayFollowsTheSound()
{
    HeardPosition heard(m_server->address(), "null");
    QVERIFY2(heard.isListening(), qPrintable(heard.failure()));
    QVERIFY(heard.waitUntilSteady(5000));
    StreamEvents events(m_server->address());
    QTest::qWait(300);
    GstMediaDevice device;
    device.setOpeningVolume(1000);
    device.setFileName(m_tone);
    device.open();
    device.play();
    const int compared = followSound(device, heard, 3000);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(compared >= 100, qPrintable(QString::number(compared)));
    QCOMPARE(events.sinkInputEvents(), QStringList{QStringLiteral("new")});
    QCOMPARE(device.takeStreamError(), QString());
}

// Volume 0 for 1.5 s: the track plays on in silence, in time, and is heard
// again once the sound the sink holds ahead (some 150 ms) has played.
void TestHeardPosition::mutingKeepsTime()
{
    HeardPosition heard(m_server->address(), "null");
    QVERIFY2(heard.isListening(), qPrintable(heard.failure()));
    QVERIFY(heard.waitUntilSteady(5000));
    GstMediaDevice device;
    device.setOpeningVolume(1000);
    device.setFileName(m_tone);
    device.open();
    device.play();
    QTRY_VERIFY_WITH_TIMEOUT(heard.nowMs() && *heard.nowMs() >= 1000, 5000);
    const int mutedAt = device.position();
    device.setVolume(0);
    QTest::qWait(1500);
    const int unmutedAt = device.position();
    QVERIFY2(qAbs(unmutedAt - mutedAt - 1500) <= 60,
             qPrintable(QStringLiteral("%1 ms to %2 ms").arg(mutedAt).arg(unmutedAt)));
    QCOMPARE(device.takeStreamError(), QString());
    const Clock::time_point unmuted = Clock::now();
    device.setVolume(1000);
    QTRY_VERIFY_WITH_TIMEOUT(heard.lastSound() && *heard.lastSound() > unmuted, 2000);
    const double lateMs =
        std::chrono::duration<double, std::milli>(*heard.lastSound() - unmuted).count();
    qInfo("heard %.1f ms after the volume came back", lateMs);
    QVERIFY2(lateMs <= 250, qPrintable(QString::number(lateMs)));
    followSound(device, heard, 1000);
    QCOMPARE(device.takeStreamError(), QString());
}

// Muted and back a hundred times in a row: it plays on, and the position
// stays with the sound.
void TestHeardPosition::mutingOftenKeepsTime()
{
    HeardPosition heard(m_server->address(), "null");
    QVERIFY2(heard.isListening(), qPrintable(heard.failure()));
    QVERIFY(heard.waitUntilSteady(5000));
    GstMediaDevice device;
    device.setOpeningVolume(1000);
    device.setFileName(m_tone);
    device.open();
    device.play();
    QTRY_VERIFY_WITH_TIMEOUT(heard.nowMs(), 5000);
    const Clock::time_point start = Clock::now();
    const int startAt = device.position();
    // Mostly short, every tenth time long enough for the sink to run dry of sound.
    for (int i = 0; i < 100; ++i) {
        device.setVolume(0);
        QTest::qWait(i % 10 == 9 ? 400 : 60);
        device.setVolume(1000);
        QTest::qWait(30);
    }
    const int moved = device.position() - startAt;
    QVERIFY2(qAbs(moved - msSince(start)) <= 60, qPrintable(QString::number(moved)));
    followSound(device, heard, 1000);
    QCOMPARE(device.takeStreamError(), QString());
}

// The window's volume slider, Home and then End, as a listener mutes: no
// box, playback goes on, and the sound comes back where the track stands.
void TestHeardPosition::homeOnTheVolumeSliderMutesInTime()
{
    HeardPosition heard(m_server->address(), "null");
    QVERIFY2(heard.isListening(), qPrintable(heard.failure()));
    QVERIFY(heard.waitUntilSteady(5000));
    QTemporaryDir home;
    QVERIFY(writeFile(home.filePath(QStringLiteral("o_playlist.ini")), m_tone + '\n'));
    RecordingDialogs dialogs;
    auto owned = std::make_unique<GstMediaDevice>();
    GstMediaDevice &device = *owned;
    TForm1 window(std::move(owned), dialogs, QFile::encodeName(home.path()));
    window.TrackBar1->setValue(1000);
    window.selectRow(0);
    window.ListBox1DblClick();
    QTRY_VERIFY_WITH_TIMEOUT(heard.nowMs() && *heard.nowMs() >= 1000, 5000);

    QTest::keyClick(window.TrackBar1, Qt::Key_Home);
    QCOMPARE(window.TrackBar1->value(), 0);
    QTest::qWait(1500);
    QVERIFY(dialogs.messages.isEmpty());
    QCOMPARE(window.playbackStatus(), TForm1::PlaybackStatus::Playing);
    QTest::keyClick(window.TrackBar1, Qt::Key_End);
    QTRY_VERIFY_WITH_TIMEOUT(heard.nowMs(), 2000);
    followSound(device, heard, 1000);
    QVERIFY(dialogs.messages.isEmpty());
}

QTEST_MAIN(TestHeardPosition)

#include "tst_heardposition.moc"
