/*
 * Listens on a port the kernel picks, and polls for connections without accepting them, so one
 * left waiting in the queue is seen again by the next call.
 */
#include "loopbacklistener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

LoopbackListener::LoopbackListener() : m_socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
{
    if (!m_socket.isValid())
        return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(m_socket.fd(), reinterpret_cast<const sockaddr *>(&address), size) != 0 ||
        ::listen(m_socket.fd(), 16) != 0 ||
        ::getsockname(m_socket.fd(), reinterpret_cast<sockaddr *>(&address), &size) != 0)
        return;
    // Set only after every call succeeded, so a failure leaves 0 and isListening() false.
    m_port = ntohs(address.sin_port);
}

QByteArray LoopbackListener::url(const QByteArray &path) const
{
    return "http://127.0.0.1:" + QByteArray::number(m_port) + path;
}

bool LoopbackListener::connectionArrived(int waitMs) const
{
    pollfd waiting{m_socket.fd(), POLLIN, 0};
    return ::poll(&waiting, 1, waitMs) > 0 && (waiting.revents & POLLIN);
}
