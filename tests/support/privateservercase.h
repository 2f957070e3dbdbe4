#pragma once

#include "privatesoundserver.h"

#include <QByteArray>
#include <QScopeGuard>
#include <QString>
#include <QTemporaryDir>

// What a test case that plays into a private sound server sets up once, in
// initTestCase: the server, which $PULSE_SERVER names while this lives, and a
// long tone (wav) to play into it.
class PrivateServerCase {
public:
    explicit PrivateServerCase(int toneMs);
    ~PrivateServerCase();
    PrivateServerCase(const PrivateServerCase &) = delete;
    PrivateServerCase &operator=(const PrivateServerCase &) = delete;

    // Why the case cannot run, empty when it can: the tone could not be made
    // (the case fails), or the server did not start (the case is skipped).
    const QString &toneFailure() const { return m_toneFailure; }
    const QString &serverFailure() const { return m_serverFailure; }

    PrivateSoundServer &server() { return m_server; }
    const QByteArray &tone() const { return m_tone; }

    // At the end of the scope, starts the server again if a test left it
    // dead, so that the next test has one.
    [[nodiscard]] auto restartServerIfGone()
    {
        return qScopeGuard([this] {
            if (!m_server.isRunning() || m_server.playingStreams() < 0)
                m_server.restart();
        });
    }

private:
    QTemporaryDir m_dir;
    QString m_toneFailure;
    QByteArray m_tone;
    PrivateSoundServer m_server;
    QString m_serverFailure;
};
