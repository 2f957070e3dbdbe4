#include "playlist/tidytally.h"

#include "core/apperror.h"
#include "playlist/missingfilecheck.h"
#include "playlist/playlistlinereader.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <utility>

namespace {

[[noreturn]] void raise(const QByteArray &path, int errnum)
{
    throw EInOutError::fromErrno(QStringLiteral("Не вдалося прочитати плейліст"), path, errnum);
}

} // namespace

TidyTally::TidyTally(FileHandle file, const QByteArray &path, qsizetype lines)
    : m_file(std::move(file)), m_path(path),
      m_repeats(m_file.fd(), lines, path, RepeatIndex::Numbers::NotKept)
{}

void TidyTally::countTo(qint64 end, const PlaylistTidy::GoneTest &isGone,
                        const std::atomic<bool> *cancel)
{
    const PlaylistTidy::GoneTest &gone =
        isGone ? isGone : PlaylistTidy::GoneTest(&MissingFileCheck::isGone);
    if (m_endsInsideLine && end > m_end)
        passLineEnd();
    PlaylistLineReader reader(m_file.fd(), m_path, m_end, end);
    PlaylistLineReader::Line line;
    QByteArray path; // one buffer for every path asked about
    bool lastEnded = !m_endsInsideLine;
    while (reader.next(&line)) {
        lastEnded = line.ended;
        if (cancel && cancel->load(std::memory_order_relaxed))
            raise(m_path, ECANCELED);
        if (line.overlong) {
            // Longer than any path: neither the repeat of one nor a file to look for.
            m_repeats.earlierCopy({}, line.offset, true);
            continue;
        }
        if (m_repeats.earlierCopy(line.entry, line.offset) >= 0)
            ++m_counts.repeats;
        path.resize(line.entry.size());
        std::memcpy(path.data(), line.entry.data(), size_t(line.entry.size()));
        if (gone(path))
            ++m_counts.missing;
    }
    m_endsInsideLine = !lastEnded;
    m_end = reader.position();
}

// Appending to a last line without its '\n' gives it one first: that byte
// belongs to the line counted already.
void TidyTally::passLineEnd()
{
    char byte = 0;
    ssize_t got;
    do {
        got = ::pread(m_file.fd(), &byte, 1, m_end);
    } while (got < 0 && errno == EINTR);
    if (got < 0)
        raise(m_path, errno);
    if (got != 1 || byte != '\n')
        raise(m_path, ESTALE); // not the file as counted, with lines appended
    ++m_end;
    m_endsInsideLine = false;
}
