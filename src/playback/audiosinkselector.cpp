#include "playback/audiosinkselector.h"

#include "core/filehandle.h"

#include <cerrno>
#include <cstring>
#include <QtGlobal>
#include <sys/socket.h>
#include <sys/un.h>

AudioSinkSelector::Environment AudioSinkSelector::fromProcess()
{
    Environment environment;
    environment.pulseServer = qgetenv("PULSE_SERVER");
    environment.runtimeDir = qgetenv("XDG_RUNTIME_DIR");
    return environment;
}

QByteArray AudioSinkSelector::sinkFor(const Environment &environment)
{
    const bool pulse =
        !environment.pulseServer.trimmed().isEmpty() ||
        (!environment.runtimeDir.isEmpty() &&
         acceptsConnection(environment.runtimeDir + "/pulse/native")) ||
        (!environment.systemSocket.isEmpty() && acceptsConnection(environment.systemSocket));
    return pulse ? QByteArrayLiteral("pulsesink") : QByteArrayLiteral("alsasink");
}

// A socket file outlives a server that crashed; only one that accepts a
// connection has a server behind it. Connecting to a local socket does not
// wait: it is accepted into the backlog or refused at once.
bool AudioSinkSelector::acceptsConnection(const QByteArray &socketPath)
{
    sockaddr_un address{};
    if (socketPath.size() >= qsizetype(sizeof address.sun_path))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
    const FileHandle socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket.isValid())
        return false;
    // EAGAIN: the server is there but its backlog is full.
    return ::connect(socket.fd(), reinterpret_cast<const sockaddr *>(&address), sizeof address) ==
               0 ||
           errno == EAGAIN;
}
