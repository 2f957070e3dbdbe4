#pragma once

#include "playlist/pathlimit.h"

#include <algorithm>
#include <cstring>
#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>
#include <vector>

// Reads the lines of a playlist file between two offsets through pread(), so
// that lines appended past the end given are not read, and several readers
// may share one descriptor. An entry is its line without the '\n' and one
// '\r' before it. A line longer than kLongestLineKept bytes is given as its
// first kLongestLineKept bytes (without a '\r' they end in): the rest is
// passed over unkept, so that a file of one endless line costs the memory of
// one buffer, and the holes of a sparse file are jumped, not read. Such an
// entry is longer than any path: it is marked overlong.
class PlaylistLineReader {
public:
    struct Line {
        qint64 offset = 0;     // where the line starts
        QByteArrayView entry;  // valid until the next call of next()
        bool overlong = false; // the entry is longer than a path can be
        bool ended = true;     // false for a last line without its '\n'
    };

    // `path` names the file in the error a failed read raises. `to` may lie
    // past the file's end: the lines are read up to whichever comes first.
    PlaylistLineReader(int fd, const QByteArray &path, qint64 from, qint64 to);

    // The next line, false once `to` is reached; the last line before `to` may
    // lack its '\n'. Raises EInOutError when a read fails.
    bool next(Line *line)
    {
        // Most lines are whole in what is held already.
        if (m_kept.empty()) {
            const char *start = m_buffer.data() + m_begin;
            if (const void *found = std::memchr(start, '\n', m_end - m_begin)) {
                takeLine(line, size_t(static_cast<const char *>(found) - start));
                return true;
            }
        }
        return readOn(line);
    }
    // The next lines that the bytes read hold whole, at least one (reading
    // on for it); false once `to` is reached. All stay valid until the next
    // call of either.
    bool nextLines(std::vector<Line> *lines);
    // The offset just past the last line given.
    qint64 position() const { return m_at; }
    // The bytes read and still held, the last line given among them, valid
    // until the next call of next(); they start at the offset bufferedAt().
    QByteArrayView buffered() const { return {m_buffer.data(), qsizetype(m_end)}; }
    qint64 bufferedAt() const { return m_readTo - qint64(m_end); }

private:
    bool readOn(Line *line);
    // Gives the line of `length` bytes at m_begin, held whole, and passes its '\n'.
    void takeLine(Line *line, size_t length)
    {
        give(line, m_at, {m_buffer.data() + m_begin, qsizetype(length)}, true, false);
        m_begin += length + 1;
        m_at += qint64(length) + 1;
    }
    bool fill();
    void passOverlongPart();
    void skipHole();
    // `bytes` is what is held of the line, without the '\n': all of it, or the
    // end of a line whose first bytes are `m_kept` (`fromKept`).
    void give(Line *line, qint64 offset, QByteArrayView bytes, bool ended, bool fromKept) const
    {
        QByteArrayView entry = fromKept ? QByteArrayView(m_kept.data(), qsizetype(m_kept.size()))
                                        : bytes.first(std::min(bytes.size(), kLongestLineKept));
        if (entry.endsWith('\r'))
            entry.chop(1);
        *line = {offset, entry, entry.size() > kMaxPathBytes, ended};
    }

    int m_fd;
    QByteArray m_path;
    qint64 m_to;
    qint64 m_readTo; // the file offset of m_buffer's end of data
    qint64 m_at;     // the file offset of m_buffer[m_begin]
    std::vector<char> m_buffer;
    size_t m_begin = 0; // m_buffer[m_begin, m_end) is read but not yet given
    size_t m_end = 0;
    // The first bytes of an overlong line whose rest is being passed over.
    std::vector<char> m_kept;
};
