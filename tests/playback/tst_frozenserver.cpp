// The window on the desktop's sound output (pulsesink on a private
// PulseAudio) while that server is stopped (SIGSTOP) and after it goes on
// (SIGCONT): no command waits for it on the window's thread, and what the
// window shows, which the bus reports, is what plays.
#include "app/tform1.h"
#include "core/apperror.h"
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

class TestFrozenServer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void commandsDoNotWaitForAStoppedServer();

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

QTEST_MAIN(TestFrozenServer)
#include "tst_frozenserver.moc"
