/*
 * Makes the tone and exports the server's address for one test case. The server was already
 * started as a member before the constructor's body runs, so the body only collects failures; a
 * failed tone does not keep the address from being set.
 */
#include "privateservercase.h"

#include "mediafixtures.h"

PrivateServerCase::PrivateServerCase(int toneMs)
{
    if (!m_dir.isValid()) {
        m_toneFailure = QStringLiteral("no folder for the tone: %1").arg(m_dir.errorString());
    } else {
        try {
            m_tone = makeTone(m_dir.path(), "long.wav", MediaKind::Wav, toneMs);
        } catch (const MediaFixtureError &error) {
            m_toneFailure = QString::fromLocal8Bit(error.what());
        }
    }
    if (!m_server.isRunning()) {
        m_serverFailure = QStringLiteral("no private sound server: %1").arg(m_server.failure());
        return;
    }
    qputenv("PULSE_SERVER", m_server.address());
}

PrivateServerCase::~PrivateServerCase()
{
    // A stopped server would not hear that it is to end.
    m_server.thaw();
    qunsetenv("PULSE_SERVER");
}
