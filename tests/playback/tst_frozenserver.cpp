// The window on the desktop's sound output (pulsesink on a private
// PulseAudio) while that server is stopped (SIGSTOP) and after it goes on
// (SIGCONT), or gone: no command waits for it on the window's thread, and
// what the window shows, which the bus reports, is what plays.
#include "app/openfailuretext.h"
#include "app/playlistview.h"
#include "app/tform1.h"
#include "core/apperror.h"
#include "playback/devicetexts.h"
#include "playback/gstmediadevice.h"
#include "privateservercase.h"
#include "recordingdialogs.h"
#include "testfiles.h"

#include <functional>
#include <optional>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// The longest the window's event loop went without turning while it lives.
class LoopGapWatch {
public:
    LoopGapWatch()
    {
        m_clock.start();
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout,
                         [this] { m_longest = std::max(m_longest, m_clock.restart()); });
        m_timer.start(1);
    }
    qint64 longest() const { return std::max(m_longest, m_clock.elapsed()); }

private:
    QElapsedTimer m_clock;
    QTimer m_timer;
    qint64 m_longest = 0;
};

} // namespace

class TestFrozenServer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void commandsDoNotWaitForAStoppedServer();
    void firstPlayDoesNotWaitForAStoppedServer_data();
    void firstPlayDoesNotWaitForAStoppedServer();
    void firstPlayWithTheServerGoneSaysWhy();

private:
    std::optional<PrivateServerCase> m_case;
};

void TestFrozenServer::initTestCase()
{
    m_case.emplace(60000);
    QVERIFY2(m_case->toneFailure().isEmpty(), qPrintable(m_case->toneFailure()));
    if (!m_case->serverFailure().isEmpty())
        QSKIP(qPrintable(m_case->serverFailure()));
}

void TestFrozenServer::cleanupTestCase()
{
    m_case.reset();
}

// Pause and Play while the server is stopped each return at once and the
// window shows what it asked for; once the server goes on, the track plays on.
void TestFrozenServer::commandsDoNotWaitForAStoppedServer()
{
    const auto thaw = qScopeGuard([this] { m_case->server().thaw(); });
    QTemporaryDir home;
    QVERIFY(writeFile(home.filePath(QStringLiteral("o_playlist.ini")), m_case->tone() + '\n'));
    RecordingDialogs dialogs;
    TForm1 window(std::make_unique<GstMediaDevice>(), dialogs, QFile::encodeName(home.path()));
    window.selectRow(0);
    window.ListBox1DblClick();
    QTRY_COMPARE_WITH_TIMEOUT(m_case->server().playingStreams(), 1, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(window.TrackBar2->value() >= 1000, 5000);

    m_case->server().freeze();
    const auto timed = [](const std::function<void()> &command) {
        QElapsedTimer clock;
        clock.start();
        try {
            command();
        } catch (const AppError &error) {
            qWarning("%s", qPrintable(error.text()));
        }
        return clock.elapsed();
    };
    for (int round = 0; round < 2; ++round) {
        const qint64 pausing = timed([&] { window.pauseClick(); });
        QVERIFY2(pausing < 500, qPrintable(QString::number(pausing)));
        QCOMPARE(window.playbackStatus(), TForm1::PlaybackStatus::Paused);
        const qint64 playing = timed([&] { window.playClick(); });
        QVERIFY2(playing < 500, qPrintable(QString::number(playing)));
        QCOMPARE(window.playbackStatus(), TForm1::PlaybackStatus::Playing);
    }
    QVERIFY2(dialogs.messages.isEmpty(), qPrintable(dialogs.texts().join('\n')));

    m_case->server().thaw();
    const int from = window.TrackBar2->value();
    QTRY_VERIFY2_WITH_TIMEOUT(window.TrackBar2->value() >= from + 2000,
                              qPrintable(QString::number(window.TrackBar2->value())), 8000);
    QCOMPARE(window.playbackStatus(), TForm1::PlaybackStatus::Playing);
    QVERIFY2(dialogs.messages.isEmpty(), qPrintable(dialogs.texts().join('\n')));
}

// The first Play on the stopped server shows the track at once, whether the
// output is still to connect or connected while the row was selected (the
// stream it then asks for gets no answer); the output's start gives up at
// the open's bound, and the window then says so as for an entry that cannot
// be played and stops. Once the server goes on, Play plays.
void TestFrozenServer::firstPlayDoesNotWaitForAStoppedServer_data()
{
    QTest::addColumn<bool>("connectedAhead");
    QTest::newRow("no connection yet") << false;
    QTest::newRow("connected while the row was selected") << true;
}

void TestFrozenServer::firstPlayDoesNotWaitForAStoppedServer()
{
    QFETCH(bool, connectedAhead);
    const auto thaw = qScopeGuard([this] { m_case->server().thaw(); });
    QTemporaryDir home;
    QVERIFY(writeFile(home.filePath(QStringLiteral("o_playlist.ini")), m_case->tone() + '\n'));
    RecordingDialogs dialogs;
    GstMediaDevice::Bounds bounds;
    bounds.open = std::chrono::milliseconds(2000);
    // The sink is named, so that no probe of the server chooses it.
    auto device = std::make_unique<GstMediaDevice>("pulsesink", bounds);
    if (connectedAhead)
        device->prepareInBackground();
    TForm1 window(std::move(device), dialogs, QFile::encodeName(home.path()));
    const int clientsBefore = m_case->server().clients();
    window.selectRow(0);
    if (connectedAhead) {
        // Selected again until the warm-up has ended and the output connected.
        QTRY_VERIFY_WITH_TIMEOUT((window.ListBox1->clearSelection(), window.selectRow(0),
                                  QTest::qWait(100), m_case->server().clients() > clientsBefore),
                                 10000);
    }

    m_case->server().freeze();
    std::optional<LoopGapWatch> gaps;
    gaps.emplace();
    QElapsedTimer clock;
    clock.start();
    window.ListBox1DblClick();
    const qint64 playing = clock.elapsed();
    QVERIFY2(playing < 500, qPrintable(QString::number(playing)));
    QCOMPARE(window.playbackStatus(), TForm1::PlaybackStatus::Playing);
    QVERIFY(dialogs.messages.isEmpty());

    QTRY_COMPARE_WITH_TIMEOUT(dialogs.messages.size(), 1, 10000);
    const qint64 told = clock.elapsed();
    const qint64 longestGap = gaps->longest();
    gaps.reset();
    qInfo("told after %lld ms; the event loop's longest gap %lld ms", told, longestGap);
    QVERIFY2(told >= bounds.open.count(), qPrintable(QString::number(told)));
    QVERIFY2(longestGap < 500, qPrintable(QString::number(longestGap)));
    const RecordingDialogs::Message &message = dialogs.messages.front();
    QCOMPARE(message.text, OpenFailureText(ConfiguredSupportAddress()));
    QCOMPARE(message.details,
             DeviceTexts::playFailure(m_case->tone(), DeviceTexts::notAnswering(bounds.open)));
    QCOMPARE(window.playbackStatus(), TForm1::PlaybackStatus::Stopped);

    m_case->server().thaw();
    window.playClick();
    QTRY_COMPARE_WITH_TIMEOUT(m_case->server().playingStreams(), 1, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(window.TrackBar2->value() >= 1000, 5000);
    QCOMPARE(window.playbackStatus(), TForm1::PlaybackStatus::Playing);
    QTest::qWait(300);
    QCOMPARE(dialogs.messages.size(), 1);
}

// A server that is gone (its socket takes no connection) refuses the output
// at once: the window says what the sink said, as for an entry that cannot
// be played, and stops.
void TestFrozenServer::firstPlayWithTheServerGoneSaysWhy()
{
    const auto restart = m_case->restartServerIfGone();
    QTemporaryDir home;
    QVERIFY(writeFile(home.filePath(QStringLiteral("o_playlist.ini")), m_case->tone() + '\n'));
    RecordingDialogs dialogs;
    TForm1 window(std::make_unique<GstMediaDevice>("pulsesink"), dialogs,
                  QFile::encodeName(home.path()));
    window.selectRow(0);
    m_case->server().kill();
    window.ListBox1DblClick();
    QTRY_COMPARE_WITH_TIMEOUT(dialogs.messages.size(), 1, 5000);
    const RecordingDialogs::Message &message = dialogs.messages.front();
    QCOMPARE(message.text, OpenFailureText(ConfiguredSupportAddress()));
    const QString prefix =
        DeviceTexts::playFailure(m_case->tone(), DeviceTexts::soundOutputFailure(QString()));
    QVERIFY2(message.details.startsWith(prefix) && message.details.size() > prefix.size() + 5,
             qPrintable(message.details));
    QCOMPARE(window.playbackStatus(), TForm1::PlaybackStatus::Stopped);
    QTest::qWait(300);
    QCOMPARE(dialogs.messages.size(), 1);
}

QTEST_MAIN(TestFrozenServer)
#include "tst_frozenserver.moc"
