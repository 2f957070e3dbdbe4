#include "playlist/repeatindex.h"

#include "core/apperror.h"
#include "playlist/playlistlinereader.h"

#include <cerrno>
#include <cstring>
#include <QHash>
#include <unistd.h>

namespace {

// A power of two with the table at most three quarters full.
size_t slotCount(qsizetype lines)
{
    size_t count = 16;
    while (count / 4 * 3 < size_t(std::max<qsizetype>(lines, 0)) + 1)
        count *= 2;
    return count;
}

size_t bytesHash(QByteArrayView entry)
{
    return qHash(entry, size_t(0));
}

quint64 tagOf(size_t hash)
{
    return quint64(hash) >> 40;
}

[[noreturn]] void raise(const QByteArray &path, int errnum)
{
    throw EInOutError::fromErrno(QStringLiteral("Не вдалося прочитати плейліст"), path, errnum);
}

// The line at `offset` holds `entry` when it is `entry` followed by its line
// end: '\n', or "\r\n" (reading drops one '\r' before the end). An earlier line
// always has its '\n'. `bytes` are `got` bytes of the file from the line's start.
bool holdsEntry(const char *bytes, size_t got, QByteArrayView entry)
{
    const size_t size = size_t(entry.size());
    if (got < size + 1 || std::memcmp(bytes, entry.data(), size) != 0)
        return false;
    if (bytes[size] == '\n')
        return !entry.endsWith('\r');
    return bytes[size] == '\r' && got >= size + 2 && bytes[size + 1] == '\n';
}

} // namespace

RepeatIndex::RepeatIndex(int fd, qsizetype lines, const QByteArray &path, Numbers numbers,
                         const std::atomic<bool> *cancel, Hash hash)
    : m_fd(fd), m_path(path), m_numbers(numbers), m_cancel(cancel),
      m_hash(hash ? hash : &bytesHash), m_slots(slotCount(lines))
{
    if (m_numbers == Numbers::Kept)
        m_slotNumbers.resize(m_slots.size());
    m_mask = m_slots.size() - 1;
    m_limit = m_slots.size() / 4 * 3;
    m_keptLines.resize(256);
}

size_t RepeatIndex::tableBytes() const
{
    return m_slots.size() * sizeof(quint64) + m_slotNumbers.size() * sizeof(quint32);
}

qsizetype RepeatIndex::earlierCopy(QByteArrayView entry, qint64 offset, bool overlong)
{
    if (overlong) {
        ++m_firsts;
        return -1;
    }
    return earlierCopy(entry, m_hash(entry), offset, Held{});
}

qsizetype RepeatIndex::earlierCopy(QByteArrayView entry, size_t hash, qint64 offset, Held held)
{
    const quint64 tag = tagOf(hash);
    constexpr quint64 offsetMask = (quint64(1) << kOffsetBits) - 1;
    size_t at = hash & m_mask;
    for (;; at = (at + 1) & m_mask) {
        const quint64 slot = m_slots[at];
        if (slot == 0)
            break;
        if (slot >> kOffsetBits == tag && lineHolds(qint64(slot & offsetMask) - 1, entry, held))
            return m_numbers == Numbers::Kept ? qsizetype(m_slotNumbers[at]) : 0;
    }
    if (m_used >= m_limit) {
        grow(offset);
        for (at = hash & m_mask; m_slots[at] != 0; at = (at + 1) & m_mask) {
        }
    }
    record(at, hash, offset);
    return -1;
}

void RepeatIndex::record(size_t at, size_t hash, qint64 offset)
{
    if (offset < 0 || offset + 1 >= qint64(1) << kOffsetBits)
        raise(m_path, EFBIG); // a playlist of a terabyte
    m_slots[at] = tagOf(hash) << kOffsetBits | quint64(offset + 1);
    if (m_numbers == Numbers::Kept)
        m_slotNumbers[at] = quint32(m_firsts);
    ++m_used;
    ++m_firsts;
}

// The table, twice as large, made again from the file's lines before `upTo`:
// the entries met first are met first again, in the same order.
void RepeatIndex::grow(qint64 upTo)
{
    const size_t count = m_slots.size() * 2;
    // The old table goes first, so that the two are never held together.
    m_slots = {};
    m_slotNumbers = {};
    m_slots.resize(count);
    if (m_numbers == Numbers::Kept)
        m_slotNumbers.resize(count);
    m_mask = count - 1;
    m_limit = count / 4 * 3;
    m_used = 0;
    m_firsts = 0;
    PlaylistLineReader reader(m_fd, m_path, 0, upTo);
    PlaylistLineReader::Line line;
    while (reader.next(&line)) {
        if (m_cancel && m_cancel->load(std::memory_order_relaxed))
            raise(m_path, ECANCELED);
        earlierCopy(line.entry, line.offset, line.overlong);
    }
}

// The earlier line is looked at among the bytes held, then among the lines
// kept, and read back from the file only when neither has it.
bool RepeatIndex::lineHolds(qint64 offset, QByteArrayView entry, Held held)
{
    const size_t wanted = size_t(entry.size()) + 2;
    if (offset >= held.at && offset - held.at + qint64(wanted) <= held.bytes.size())
        return holdsEntry(held.bytes.data() + (offset - held.at), wanted, entry);
    KeptLine &kept = m_keptLines[size_t(quint64(offset) * 0x9E3779B97F4A7C15ull >> 56)];
    if (kept.offset == offset)
        return holdsEntry(kept.line.constData(), size_t(kept.line.size()), entry);
    m_line.resize(wanted);
    size_t got = 0;
    while (got < wanted) {
        const ssize_t n = ::pread(m_fd, m_line.data() + got, wanted - got, offset + qint64(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            raise(m_path, errno);
        if (n == 0)
            break;
        got += size_t(n);
    }
    if (!holdsEntry(m_line.data(), got, entry))
        return false;
    keepLine(offset, QByteArrayView(m_line.data(), qsizetype(got)));
    return true;
}

// A line found to be copied is kept whole (up to its '\n'), if short.
void RepeatIndex::keepLine(qint64 offset, QByteArrayView bytes)
{
    constexpr qsizetype kLongestKept = 512;
    const qsizetype end = bytes.indexOf('\n');
    if (end < 0 || end >= kLongestKept)
        return;
    KeptLine &kept = m_keptLines[size_t(quint64(offset) * 0x9E3779B97F4A7C15ull >> 56)];
    kept.offset = offset;
    kept.line = bytes.first(end + 1).toByteArray();
}
