#include "instance/playlistlock.h"

#include "core/apperror.h"
#include "core/joinpath.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void raise(const QByteArray &path, int errnum)
{
    throw EInOutError::fromErrno(QStringLiteral("Не вдалося заблокувати плейліст"), path, errnum);
}

[[noreturn]] void raiseNotRegular(const QByteArray &path)
{
    throw EInOutError(QStringLiteral("Не вдалося заблокувати плейліст \"%1\": це не звичайний файл")
                          .arg(QString::fromUtf8(path)));
}

// The largest text a process id can take, with room for a line end.
constexpr qsizetype kPidTextMax = 24;

} // namespace

PlaylistLock::PlaylistLock(const QByteArray &directory) : m_path(JoinPath(directory, fileName))
{
    // Never through a link, and never waiting on a FIFO put in its place.
    m_file = FileHandle::open(m_path, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (!m_file.isValid() && errno == ELOOP)
        raiseNotRegular(m_path);
    if (!m_file.isValid())
        raise(m_path, errno);
    struct stat info {};
    if (::fstat(m_file.fd(), &info) != 0)
        raise(m_path, errno);
    if (!S_ISREG(info.st_mode))
        raiseNotRegular(m_path);

    int result;
    do {
        result = ::flock(m_file.fd(), LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        if (errno != EWOULDBLOCK)
            raise(m_path, errno);
        return;
    }
    m_held = true;
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    if (::ftruncate(m_file.fd(), 0) != 0 ||
        ::pwrite(m_file.fd(), pid.constData(), size_t(pid.size()), 0) != pid.size())
        raise(m_path, errno);
}

pid_t PlaylistLock::holderPid() const
{
    char text[kPidTextMax + 1];
    const ssize_t got = ::pread(m_file.fd(), text, sizeof text, 0);
    if (got <= 0 || got > kPidTextMax)
        return 0;
    QByteArrayView digits(text, got);
    if (digits.endsWith('\n'))
        digits.chop(1);
    if (digits.isEmpty() || digits.size() > 10)
        return 0;
    qint64 pid = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return 0;
        pid = pid * 10 + (c - '0');
    }
    return pid > 0 && pid <= 0x7fffffff ? pid_t(pid) : 0;
}
