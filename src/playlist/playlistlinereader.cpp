#include "playlist/playlistlinereader.h"

#include "core/apperror.h"
#include "playlist/pathlimit.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

// A line of the longest path and its "\r\n" fits many times over.
constexpr size_t kBufferBytes = size_t(1) << 18;
// The most a line may hold before its '\n' and still be a path: the path
// and the '\r' reading drops.
constexpr size_t kLongestLine = size_t(kMaxPathBytes) + 1;

} // namespace

PlaylistLineReader::PlaylistLineReader(int fd, const QByteArray &path, qint64 from, qint64 to)
    : m_fd(fd), m_path(path), m_to(to), m_readTo(from), m_at(from), m_buffer(kBufferBytes)
{}

// Moves what is unread to the buffer's start and reads on; false at `to` or
// at the file's end.
bool PlaylistLineReader::fill()
{
    if (m_begin > 0) {
        std::memmove(m_buffer.data(), m_buffer.data() + m_begin, m_end - m_begin);
        m_end -= m_begin;
        m_begin = 0;
    }
    const qint64 room = std::min<qint64>(qint64(m_buffer.size() - m_end), m_to - m_readTo);
    if (room <= 0)
        return false;
    for (;;) {
        const ssize_t got = ::pread(m_fd, m_buffer.data() + m_end, size_t(room), m_readTo);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw EInOutError::fromErrno(QStringLiteral("Не вдалося прочитати плейліст"), m_path,
                                         errno);
        m_end += size_t(got);
        m_readTo += got;
        return got > 0;
    }
}

bool PlaylistLineReader::next(Line *line)
{
    const qint64 offset = m_at;
    bool overlong = false;
    size_t searched = 0; // bytes after m_begin known to hold no '\n'
    for (;;) {
        const char *start = m_buffer.data() + m_begin;
        const size_t available = m_end - m_begin;
        if (const void *found = std::memchr(start + searched, '\n', available - searched)) {
            const size_t length = size_t(static_cast<const char *>(found) - start);
            give(line, offset, length, overlong, true);
            m_begin += length + 1;
            m_at += qint64(length) + 1;
            return true;
        }
        searched = available;
        if (available > kLongestLine) {
            // Too long for a path: what was read of it is dropped, its end looked for.
            overlong = true;
            m_at += qint64(available);
            m_begin = m_end;
            searched = 0;
        }
        if (!fill())
            break;
    }
    if (m_begin == m_end && !overlong)
        return false;
    // The last line, without its '\n'.
    const size_t length = m_end - m_begin;
    give(line, offset, length, overlong, false);
    m_at += qint64(length);
    m_begin = m_end;
    return true;
}

bool PlaylistLineReader::nextLines(std::vector<Line> *lines)
{
    lines->clear();
    Line line;
    if (!next(&line))
        return false;
    lines->push_back(line);
    // The lines after it that need no read: a read would move the bytes.
    while (const void *found = std::memchr(m_buffer.data() + m_begin, '\n', m_end - m_begin)) {
        const size_t length =
            size_t(static_cast<const char *>(found) - (m_buffer.data() + m_begin));
        give(&line, m_at, length, false, true);
        lines->push_back(line);
        m_begin += length + 1;
        m_at += qint64(length) + 1;
    }
    return true;
}

void PlaylistLineReader::give(Line *line, qint64 offset, size_t length, bool overlong,
                              bool ended) const
{
    QByteArrayView entry(m_buffer.data() + m_begin, qsizetype(length));
    if (entry.endsWith('\r'))
        entry.chop(1);
    overlong = overlong || length > kLongestLine;
    *line = {offset, overlong ? QByteArrayView() : entry, overlong, ended};
}
