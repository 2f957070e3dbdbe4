// A start that fails leaves the window as stopped as the device: the pause
// flag follows the device, so the next play starts an entry.
#include "app/tform1.h"
#include "scripteddevice.h"
#include "windowfixture.h"

#include <QTest>

class TestPlayFailure : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void failedStartAfterPauseClearsPaused_data();
    void failedStartAfterPauseClearsPaused();
};

void TestPlayFailure::failedStartAfterPauseClearsPaused_data()
{
    QTest::addColumn<bool>("openFails");
    QTest::newRow("open fails") << true;
    QTest::newRow("play fails") << false;
}

void TestPlayFailure::failedStartAfterPauseClearsPaused()
{
    QFETCH(bool, openFails);
    WindowFixture fixture(WindowFixture::numberedPlaylist(3));
    TForm1 &window = *fixture.window;
    ScriptedMediaDevice &device = *fixture.device;
    window.selectRow(0);
    window.ListBox1DblClick();
    window.pauseClick();
    QVERIFY(window.isPaused());

    if (openFails)
        device.unopenable.insert("/music/2.mp3");
    else
        device.failNextPlay = true;
    window.selectRow(1);
    window.ListBox1DblClick();
    QCOMPARE(fixture.dialogs.messages.size(), 1);
    QVERIFY(!window.isPaused());
    QCOMPARE(window.playbackStatus(), TForm1::PlaybackStatus::Stopped);

    // The first press of play starts the selected entry.
    device.unopenable.clear();
    device.calls.clear();
    window.playClick();
    QCOMPARE(device.calls.mid(0, 3), (QStringList{"file /music/2.mp3", "open", "play"}));
    QCOMPARE(device.state(), ScriptedMediaDevice::State::Playing);
    QVERIFY(!window.isPaused());
}

QTEST_MAIN(TestPlayFailure)
#include "tst_playfailure.moc"
