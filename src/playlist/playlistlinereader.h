#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>
#include <vector>

// Reads the lines of a playlist file between two offsets through pread(), so
// that the descriptor's own position, and anyone reading it in order, is left
// alone, and lines appended past the end given are not read. An entry is its
// line without the '\n' and one '\r' before it, as the playlist's loading
// reads it. A line longer than any path is passed over in bounded memory and
// given as overlong, its entry empty.
class PlaylistLineReader {
public:
    struct Line {
        qint64 offset = 0;     // where the line starts
        QByteArrayView entry;  // valid until the next call of next()
        bool overlong = false; // longer than a path can be
        bool ended = true;     // false for a last line without its '\n'
    };

    // `path` names the file in the error a failed read raises.
    PlaylistLineReader(int fd, const QByteArray &path, qint64 from, qint64 to);

    // The next line, false once `to` is reached; the last line before `to` may
    // lack its '\n'. Raises EInOutError when a read fails.
    bool next(Line *line);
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
    bool fill();
    void give(Line *line, qint64 offset, size_t length, bool overlong, bool ended) const;

    int m_fd;
    QByteArray m_path;
    qint64 m_to;
    qint64 m_readTo; // the file offset of m_buffer's end of data
    qint64 m_at;     // the file offset of m_buffer[m_begin]
    std::vector<char> m_buffer;
    size_t m_begin = 0; // m_buffer[m_begin, m_end) is read but not yet given
    size_t m_end = 0;
};
