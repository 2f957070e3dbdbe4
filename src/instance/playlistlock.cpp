#include "instance/playlistlock.h"

#include "core/apperror.h"
#include "core/joinpath.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The largest text a process id can take, with room for a line end.
constexpr qsizetype kPidTextMax = 24;

// Opens the file that names the holder without following a link, waiting on a
// FIFO or opening a device; invalid (errno set) unless it is a regular file
// with exactly one link.
FileHandle openPidFile(const QByteArray &path, int flags)
{
    struct stat before {};
    // Looked at before the open, because opening a device can already have effects; a missing file
    // passes, so that O_CREAT can make it.
    if (::lstat(path.constData(), &before) == 0 && !S_ISREG(before.st_mode)) {
        errno = EPERM;
        return {};
    }
    FileHandle file = FileHandle::open(path, flags | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (!file.isValid())
        return file;
    struct stat info {};
    if (::fstat(file.fd(), &info) != 0)
        return {};
    // Judged again on the open descriptor, since the name may have changed hands after the lstat.
    if (!S_ISREG(info.st_mode) || info.st_nlink != 1) {
        errno = EPERM;
        return {};
    }
    return file;
}

QString pidFileRefused(const QByteArray &path)
{
    return QStringLiteral("Номер процесу не записано у файл \"%1\": це не звичайний файл з одним "
                          "посиланням, тож програма його не чіпає. Плейліст однаково заблоковано.")
        .arg(QString::fromUtf8(path));
}

QString pidFileFailed(const QByteArray &path, int errnum)
{
    return QStringLiteral("Не вдалося записати номер процесу у файл \"%1\": %2. Плейліст однаково "
                          "заблоковано.")
        .arg(QString::fromUtf8(path), QString::fromLocal8Bit(std::strerror(errnum)));
}

} // namespace

PlaylistLock::PlaylistLock(const QByteArray &directory) : m_path(JoinPath(directory, fileName))
{
    m_folder = FileHandle::open(directory, O_RDONLY | O_DIRECTORY);
    if (!m_folder.isValid())
        throw EInOutError::fromErrno(QStringLiteral("Не вдалося заблокувати плейліст у теці"),
                                     directory, errno);
    int result;
    do {
        result = ::flock(m_folder.fd(), LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        if (errno != EWOULDBLOCK)
            throw EInOutError::fromErrno(QStringLiteral("Не вдалося заблокувати плейліст у теці"),
                                         directory, errno);
        // Another holder is no error: m_held stays false and the id file is left to that holder.
        return;
    }
    m_held = true;
    writeOwnPid();
}

void PlaylistLock::writeOwnPid()
{
    const FileHandle file = openPidFile(m_path, O_RDWR | O_CREAT);
    if (!file.isValid()) {
        // ELOOP: a symbolic link; EPERM: not a regular file with one link.
        m_pidFileProblem = errno == ELOOP || errno == EPERM || errno == EISDIR
                               ? pidFileRefused(m_path)
                               : pidFileFailed(m_path, errno);
        return;
    }
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    // Emptied only after openPidFile has accepted the file; O_TRUNC in the open would wipe a
    // hard-linked file before the check.
    if (::ftruncate(file.fd(), 0) != 0 ||
        ::pwrite(file.fd(), pid.constData(), size_t(pid.size()), 0) != pid.size())
        m_pidFileProblem = pidFileFailed(m_path, errno);
}

pid_t PlaylistLock::holderPid() const
{
    const FileHandle file = openPidFile(m_path, O_RDONLY);
    if (!file.isValid())
        return 0;
    char text[kPidTextMax + 1];
    const ssize_t got = ::pread(file.fd(), text, sizeof text, 0);
    if (got <= 0 || got > kPidTextMax)
        return 0;
    QByteArrayView digits(text, got);
    if (digits.endsWith('\n'))
        digits.chop(1);
    // Only decimal digits, all of them: from_chars takes no space or "+", and
    // a "-" it takes gives no valid id.
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(digits.begin(), digits.end(), pid);
    if (error != std::errc() || end != digits.end())
        return 0;
    return pid > 0 ? pid : 0;
}
