/*
 * Builds and takes down what each test drives: a window on a scripted device, a player made from
 * the window, and a service made from the player. Each is constructed with a reference to the one
 * before, so they are made in that order and released in reverse.
 */
#include "mpristestcase.h"

#include <QCheckBox>
#include <QDBusConnection>
#include <QPushButton>
#include <QTest>

void MprisTestCase::initTestCase()
{
    QVERIFY2(QDBusConnection::sessionBus().isConnected(),
             "no session bus: run this test under dbus-run-session");
}

void MprisTestCase::init()
{
    m_service.reset();
    m_player.reset();
    m_fixture.reset();
}

void MprisTestCase::cleanup()
{
    m_service.reset();
    m_player.reset();
    m_fixture.reset();
}

void MprisTestCase::startWindow(const QString &start, const QByteArray &content)
{
    m_fixture = std::make_unique<WindowFixture>(content);
    m_player = std::make_unique<WindowBusPlayer>(*m_fixture->window);
    m_service = std::make_unique<MprisService>(*m_player, QDBusConnection::sessionBus());
    QVERIFY(m_service->isRegistered());
    QCOMPARE(m_service->busName(), MprisNames::serviceName);
    TForm1 &window = *m_fixture->window;
    ScriptedMediaDevice &device = *m_fixture->device;
    if (start == "stopped") {
        window.selectRow(1);
    } else if (start == "last, repeat off") {
        window.povt->setChecked(false);
        window.selectRow(2);
        window.ListBox1DblClick();
    } else {
        window.selectRow(1);
        window.ListBox1DblClick();
        // Any other start value, "playing" and "paused" among them, gets 5 s. The timer slot is
        // then run by hand, so there is no waiting for a real tick.
        device.setReportedPosition(start == "at 1 s" ? 1000 : 5000);
        window.Timer1Timer();
        if (start == "paused")
            window.pause->click();
    }
    // Forgets the calls made while setting up, so that a test can compare the list with what it
    // caused itself.
    device.calls.clear();
    settle();
}

const QStringList MprisTestCase::startOf(int entry)
{
    return {QStringLiteral("file /music/%1.mp3").arg(entry), "open", "play", "setVolume 500"};
}

void MprisTestCase::settle()
{
    // Runs the event loop for a fixed time; it does not check that anything arrived.
    QTest::qWait(100);
}
