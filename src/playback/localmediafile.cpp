#include "playback/localmediafile.h"

#include "playback/gsthandles.h"

#include <gst/gst.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString notRegularText()
{
    return QStringLiteral("Це не звичайний файл.");
}

// RIFF counts its sizes in 32 bits: a WAVE file past that limit has sizes
// that wrapped round, and GStreamer's parser then walks the rest of it eight
// bytes at a time for further chunks, for minutes, before any sound.
bool isOversizedRiff(int fd, off_t size)
{
    constexpr off_t kLargestRiff = off_t(0xFFFFFFFFu) + 8;
    if (size <= kLargestRiff)
        return false;
    char head[12] = {};
    return ::pread(fd, head, sizeof head, 0) == ssize_t(sizeof head) &&
           std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0;
}

bool sameTime(const timespec &one, const timespec &other)
{
    return one.tv_sec == other.tv_sec && one.tv_nsec == other.tv_nsec;
}

} // namespace

LocalMediaFile::LocalMediaFile(const QByteArray &path)
{
    if (path.isEmpty() || path.contains('\0')) {
        fail(QStringLiteral("Resource not found."));
        return;
    }
    // Looking first keeps devices and FIFOs from being opened at all in the
    // ordinary case; the check on the descriptor below is the one that counts.
    struct stat info {};
    if (::stat(path.constData(), &info) != 0) {
        failWithErrno(errno);
        return;
    }
    if (!S_ISREG(info.st_mode)) {
        fail(notRegularText());
        return;
    }
    m_handle = FileHandle::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (!m_handle.isValid()) {
        failWithErrno(errno);
        return;
    }
    if (::fstat(m_handle.fd(), &info) != 0) {
        failWithErrno(errno);
        return;
    }
    if (!S_ISREG(info.st_mode)) {
        fail(notRegularText());
        return;
    }
    if (isOversizedRiff(m_handle.fd(), info.st_size)) {
        fail(QStringLiteral("Файл WAV більший за 4 ГБ: його заголовок не може описати стільки "
                            "звуку."));
        return;
    }
    m_identity = {info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

QByteArray LocalMediaFile::descriptorPath() const
{
    return "/proc/self/fd/" + QByteArray::number(m_handle.fd());
}

QByteArray LocalMediaFile::uri(QString *why) const
{
    GError *rawError = nullptr;
    const GCharPtr uri(gst_filename_to_uri(descriptorPath().constData(), &rawError));
    const GErrorPtr error(rawError);
    if (!uri && why && error)
        *why = QString::fromUtf8(error->message);
    return uri ? QByteArray(uri.get()) : QByteArray();
}

bool LocalMediaFile::isSameFileAs(const LocalMediaFile &other) const
{
    const Identity &mine = m_identity;
    const Identity &theirs = other.m_identity;
    return isOpen() && other.isOpen() && mine.device == theirs.device &&
           mine.inode == theirs.inode && mine.size == theirs.size &&
           sameTime(mine.modified, theirs.modified) && sameTime(mine.changed, theirs.changed);
}

void LocalMediaFile::failWithErrno(int error)
{
    fail(error == ENOENT || error == ENOTDIR ? QStringLiteral("Resource not found.")
                                             : QString::fromLocal8Bit(std::strerror(error)));
}

void LocalMediaFile::fail(const QString &reason)
{
    // The errno value was passed in before this close, which therefore cannot change the reported
    // reason.
    m_handle.close();
    m_errorText = reason;
}
