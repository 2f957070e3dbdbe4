/*
 * Opens, closes and writes through raw descriptors, with -1 in m_fd for no file. A call
 * interrupted by a signal is tried again for open and write, but not for close.
 */
#include "core/filehandle.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

FileHandle &FileHandle::operator=(FileHandle &&other) noexcept
{
    if (this != &other) {
        // The descriptor held so far would leak if it were overwritten unclosed.
        close();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

FileHandle::~FileHandle()
{
    close();
}

FileHandle FileHandle::open(const QByteArray &path, int flags, int mode)
{
    int fd;
    do {
        fd = ::open(path.constData(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return FileHandle(fd);
}

FileHandle FileHandle::openAt(int dirFd, const QByteArray &name, int flags, int mode)
{
    int fd;
    do {
        fd = ::openat(dirFd, name.constData(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return FileHandle(fd);
}

bool FileHandle::close()
{
    if (m_fd < 0)
        return true;
    // Given up before the call, so that a failed close is never repeated on a number the system
    // may have reused.
    const int fd = std::exchange(m_fd, -1);
    return ::close(fd) == 0;
}

bool FileHandle::setBlocking() const
{
    const int flags = ::fcntl(m_fd, F_GETFL);
    return flags >= 0 && ::fcntl(m_fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

bool writeAll(int fd, const char *data, qsizetype size, qsizetype *written)
{
    qsizetype done = 0;
    const auto finish = [&](bool ok) {
        // Set on failure too, so the caller learns how much got out.
        if (written)
            *written = done;
        return ok;
    };
    while (done < size) {
        // A write may take less than asked: if 4 of 10 bytes go, the next round writes 6 from data
        // + 4.
        const ssize_t count = ::write(fd, data + done, size_t(size - done));
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return finish(false);
        }
        done += count;
    }
    return finish(true);
}
