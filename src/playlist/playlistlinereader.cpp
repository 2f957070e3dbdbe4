#include "playlist/playlistlinereader.h"

#include "core/apperror.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

// A line of the longest path and its "\r\n" fits many times over.
constexpr size_t kBufferBytes = size_t(1) << 18;
static_assert(size_t(kLongestLineKept) < kBufferBytes);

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

// The line being read has no '\n' in what is held, and is longer than what
// is kept of it: its first bytes are kept (once), the rest held is dropped,
// and a hole after it is jumped.
void PlaylistLineReader::passOverlongPart()
{
    if (m_kept.empty())
        m_kept.assign(m_buffer.data() + m_begin, m_buffer.data() + m_begin + kLongestLineKept);
    m_at += qint64(m_end - m_begin);
    m_begin = m_end;
    skipHole();
}

// A sparse file reads as zeros in a hole, which hold no line end: the read
// goes on at the next data, or at the end when the hole runs up to it. The
// descriptor's own position is put back.
void PlaylistLineReader::skipHole()
{
    const off_t kept = ::lseek(m_fd, 0, SEEK_CUR);
    off_t data = ::lseek(m_fd, m_readTo, SEEK_DATA);
    if (data < 0 && errno == ENXIO)
        data = ::lseek(m_fd, 0, SEEK_END);
    if (kept >= 0)
        ::lseek(m_fd, kept, SEEK_SET);
    if (data > m_readTo) {
        const qint64 skipped = std::min<qint64>(data, m_to) - m_readTo;
        m_readTo += skipped;
        m_at += skipped;
    }
}

// next() past what is held: reading on, and passing over what an overlong
// line holds beyond what is kept of it.
bool PlaylistLineReader::readOn(Line *line)
{
    const qint64 offset = m_at;
    m_kept.clear();
    size_t searched = 0; // bytes after m_begin known to hold no '\n'
    for (;;) {
        const char *start = m_buffer.data() + m_begin;
        const size_t available = m_end - m_begin;
        if (const void *found = std::memchr(start + searched, '\n', available - searched)) {
            const size_t length = size_t(static_cast<const char *>(found) - start);
            give(line, offset, {start, qsizetype(length)}, true, !m_kept.empty());
            m_begin += length + 1;
            m_at += qint64(length) + 1;
            return true;
        }
        searched = available;
        if (available > size_t(kLongestLineKept) || (!m_kept.empty() && available > 0)) {
            passOverlongPart();
            searched = 0;
        }
        if (!fill())
            break;
    }
    if (m_begin == m_end && m_kept.empty())
        return false;
    // The last line, without its '\n'.
    const size_t length = m_end - m_begin;
    give(line, offset, {m_buffer.data() + m_begin, qsizetype(length)}, false, !m_kept.empty());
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
        takeLine(&line, size_t(static_cast<const char *>(found) - (m_buffer.data() + m_begin)));
        lines->push_back(line);
    }
    return true;
}
