#include "playlist/repeatindex.h"

#include "core/apperror.h"

#include <cerrno>
#include <cstring>
#include <QHash>
#include <unistd.h>

namespace {

// A power of two with the table at most three quarters full.
size_t slotCount(qsizetype lines)
{
    size_t count = 16;
    while (count * 3 / 4 < size_t(lines) + 1)
        count *= 2;
    return count;
}

size_t bytesHash(QByteArrayView entry)
{
    return qHash(entry, size_t(0));
}

} // namespace

RepeatIndex::RepeatIndex(int fd, qsizetype lines, const QByteArray &path, Hash hash)
    : m_fd(fd), m_path(path), m_hash(hash ? hash : &bytesHash), m_slots(slotCount(lines))
{
    m_mask = m_slots.size() - 1;
}

qsizetype RepeatIndex::earlierCopy(QByteArrayView entry, qint64 offset, qsizetype number)
{
    const size_t hash = m_hash(entry);
    const auto tag = quint32(quint64(hash) >> 32);
    for (size_t at = hash & m_mask;; at = (at + 1) & m_mask) {
        Slot &slot = m_slots[at];
        if (slot.offset < 0) {
            slot = {tag, quint32(number), offset};
            return -1;
        }
        if (slot.tag == tag && lineHolds(slot.offset, entry))
            return slot.number;
    }
}

// The line at `offset` holds `entry` when it is `entry` followed by its line
// end: '\n', or "\r\n" (reading drops one '\r' before the end). An earlier line
// always has its '\n'.
bool RepeatIndex::lineHolds(qint64 offset, QByteArrayView entry)
{
    const size_t wanted = size_t(entry.size()) + 2;
    m_line.resize(wanted);
    size_t got = 0;
    while (got < wanted) {
        const ssize_t n = ::pread(m_fd, m_line.data() + got, wanted - got, offset + qint64(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw EInOutError::fromErrno(QStringLiteral("Не вдалося прочитати плейліст"), m_path,
                                         errno);
        if (n == 0)
            break;
        got += size_t(n);
    }
    const size_t size = size_t(entry.size());
    if (got < size + 1 || std::memcmp(m_line.data(), entry.data(), size) != 0)
        return false;
    if (m_line[size] == '\n')
        return !entry.endsWith('\r');
    return m_line[size] == '\r' && got == wanted && m_line[size + 1] == '\n';
}
