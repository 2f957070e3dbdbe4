#pragma once

#include "core/filehandle.h"

#include <QByteArray>

// A TCP socket listening on 127.0.0.1 at a free port, that only tells whether
// anyone connected: enough to show that something tried to reach the
// network, with no network needed.
class LoopbackListener {
public:
    LoopbackListener();

    bool isListening() const { return m_socket.isValid() && m_port != 0; }
    int port() const { return m_port; }
    // "http://127.0.0.1:<port>" followed by path.
    QByteArray url(const QByteArray &path) const;
    // Waits up to waitMs for a connection (one already made counts at once).
    bool connectionArrived(int waitMs) const;

private:
    FileHandle m_socket;
    int m_port = 0;
};
