#pragma once

#include "core/apperror.h"
#include "core/filehandle.h"
#include "playlist/filesignature.h"
#include "playlist/pathlimit.h"
#include "playlist/playlistfile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <QByteArray>
#include <QByteArrayView>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Steps that the playlist file's reading and its replacements share
// (playlistfile.cpp, playlistfilereplacement.cpp); not for other callers.
namespace PlaylistFileIo {

[[noreturn]] inline void raise(const char *what, const QByteArray &path, int errnum = errno)
{
    throw EInOutError::fromErrno(QString::fromUtf8(what), path, errnum);
}

// Refuses `path`, of file type `type`, where a regular file is needed.
[[noreturn]] inline void raiseNotRegular(const char *what, const QByteArray &path, mode_t type)
{
    if (S_ISDIR(type))
        raise(what, path, EISDIR);
    throw EInOutError(QStringLiteral("%1 \"%2\": це не звичайний файл")
                          .arg(QString::fromUtf8(what), QString::fromUtf8(path)));
}

// The state of the open file `file`; an invalid signature when fstat() fails.
inline FileSignature signatureOf(const FileHandle &file)
{
    struct stat info;
    return ::fstat(file.fd(), &info) == 0 ? FileSignature::of(info) : FileSignature{};
}

// Moves the read position of `fd` past the hole it stands in, if any: a
// sparse file reads as zeros there, which hold no line end. The bytes skipped.
inline qint64 skipHole(int fd)
{
    const off_t here = ::lseek(fd, 0, SEEK_CUR);
    if (here < 0)
        return 0;
    off_t data = ::lseek(fd, here, SEEK_DATA);
    if (data < 0 && errno == ENXIO)
        data = ::lseek(fd, 0, SEEK_END); // a hole up to the end
    return data > here ? data - here : 0;
}

inline QByteArrayView withoutLineEnd(QByteArrayView line)
{
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

} // namespace PlaylistFileIo

// Reads the file in chunks and calls onLine(line, offset just past it) for
// every line, its '\n' left out. Streaming keeps a large playlist from
// costing a buffer of its own size. A line longer than kLongestLineKept is
// handed on as its first kLongestLineKept bytes: no path is that long, and a
// file of one endless line is read in the memory of one buffer.
template <typename OnLine>
void PlaylistFile::forEachLine(const FileHandle &file, OnLine onLine) const
{
    std::vector<char> buffer(size_t(1) << 18);
    static_assert(kLongestLineKept < (qsizetype(1) << 18));
    size_t begin = 0;
    size_t end = 0;
    qint64 offset = 0;
    // The bytes of a line that filled the whole buffer and were dropped; its
    // first bytes wait in `kept`.
    qint64 dropped = 0;
    std::vector<char> kept;
    const auto handOn = [&](size_t length) {
        offset += dropped + qint64(length);
        if (dropped > 0) {
            onLine(QByteArrayView(kept.data(), kLongestLineKept), offset);
            dropped = 0;
        } else {
            onLine(QByteArrayView(buffer.data() + begin,
                                  std::min(qsizetype(length), kLongestLineKept)),
                   offset);
        }
    };
    for (;;) {
        if (end == buffer.size()) {
            if (begin > 0) {
                std::memmove(buffer.data(), buffer.data() + begin, end - begin);
                end -= begin;
                begin = 0;
            } else {
                if (dropped == 0)
                    kept.assign(buffer.data(), buffer.data() + kLongestLineKept);
                dropped += qint64(end) + PlaylistFileIo::skipHole(file.fd());
                end = 0;
            }
        }
        const ssize_t got = ::read(file.fd(), buffer.data() + end, buffer.size() - end);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            PlaylistFileIo::raise("Не вдалося прочитати плейліст", m_path);
        if (got == 0)
            break;
        end += size_t(got);
        while (const void *lineEnd = std::memchr(buffer.data() + begin, '\n', end - begin)) {
            const size_t length =
                size_t(static_cast<const char *>(lineEnd) - buffer.data()) - begin;
            ++offset; // the line end
            handOn(length);
            begin += length + 1;
        }
    }
    if (begin < end || dropped > 0)
        handOn(end - begin);
}
