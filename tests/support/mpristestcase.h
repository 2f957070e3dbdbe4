#pragma once

#include "app/windowbusplayer.h"
#include "mpris/mprisservice.h"
#include "windowfixture.h"

#include <memory>
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

// The base of the tests that drive the MPRIS2 interfaces on a private session bus
// (the tests run under dbus-run-session): the window on the scripted device with
// the service registered, made afresh for each test function.
class MprisTestCase : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

protected:
    // A window on three entries "/music/<n>.mp3" with the service on the test's bus;
    // `start`: "stopped" (row 1 selected, nothing started), "playing" (row 1 playing at
    // 5 s), "paused" (the same, paused), "at 1 s" (row 1 playing at 1 s), or "last,
    // repeat off" (row 3 playing, repeat off).
    void startWindow(const QString &start = QStringLiteral("playing"),
                     const QByteArray &content = WindowFixture::numberedPlaylist(3));

    // What the device is told when entry `entry` starts.
    static const QStringList startOf(int entry);
    // Lets queued announcements go out and reach the client.
    static void settle();

    std::unique_ptr<WindowFixture> m_fixture;
    std::unique_ptr<WindowBusPlayer> m_player;
    std::unique_ptr<MprisService> m_service;
};
