#include "playlist/tidytally.h"

#include "core/apperror.h"
#include "core/ownedthread.h"
#include "playlist/missingfilecheck.h"
#include "playlist/playlistlinereader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// A stretch of lines shorter than this is looked at on the counting thread
// alone; a longer one is shared out among helper threads for the disk's
// answers, which cost more than the repeats and need no order.
constexpr qint64 kSharedBytes = qint64(8) << 20;
constexpr unsigned kMostHelpers = 6;

[[noreturn]] void raise(const QByteArray &path, int errnum)
{
    throw EInOutError::fromErrno(QStringLiteral("Не вдалося прочитати плейліст"), path, errnum);
}

void requireGoingOn(const std::atomic<bool> *cancel, const QByteArray &path)
{
    if (cancel && cancel->load(std::memory_order_relaxed))
        raise(path, ECANCELED);
}

// Whether entries are gone, one stat() each, with two shortcuts for runs of
// entries in one folder: once a file and its folder are both found gone, the
// next files of that folder are gone without a look (missing entries mostly
// come a folder at a time: an album moved away, a disk not there); and the
// files of the last folder found present are looked up from that folder,
// held open, not along the whole path again.
class GoneLookup {
public:
    explicit GoneLookup(const PlaylistTidy::GoneTest &isGone) : m_isGone(isGone) {}

    bool isGone(QByteArrayView entry)
    {
        if (m_isGone)
            return m_isGone(bufferOf(entry));
        const qsizetype slash = entry.lastIndexOf('/');
        const QByteArrayView folder = slash > 0 ? entry.first(slash) : QByteArrayView();
        const QByteArrayView name = entry.sliced(slash + 1);
        if (!folder.isEmpty() && folder == QByteArrayView(m_goneFolder))
            return true;
        if (!folder.isEmpty() && !name.isEmpty() && folder == QByteArrayView(m_presentFolder))
            return nameIsGone(name);
        if (!MissingFileCheck::isGone(bufferOf(entry))) {
            if (!folder.isEmpty())
                holdPresent(folder);
            return false;
        }
        if (!folder.isEmpty() && folder != QByteArrayView(m_presentFolder)) {
            if (MissingFileCheck::isGone(bufferOf(folder)))
                m_goneFolder = m_path;
            else
                holdPresent(folder);
        }
        return true;
    }

private:
    const QByteArray &bufferOf(QByteArrayView bytes)
    {
        m_path.resize(bytes.size());
        std::memcpy(m_path.data(), bytes.data(), size_t(bytes.size()));
        return m_path;
    }

    void holdPresent(QByteArrayView folder)
    {
        m_presentFolder = folder.toByteArray();
        m_present = FileHandle::open(m_presentFolder, O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (!m_present.isValid())
            m_presentFolder.clear();
    }

    bool nameIsGone(QByteArrayView name)
    {
        return MissingFileCheck::isGoneIn(m_present.fd(), bufferOf(name));
    }

    const PlaylistTidy::GoneTest &m_isGone; // none: the disk is asked
    QByteArray m_path;                      // one buffer for every path asked about
    QByteArray m_goneFolder;
    QByteArray m_presentFolder;
    FileHandle m_present; // m_presentFolder, open
};

// The missing files among the lines in [from, to).
struct MissingSlice {
    qint64 from = 0;
    qint64 to = 0;
    qsizetype missing = 0;
    std::exception_ptr failure;

    void count(int fd, const QByteArray &path, const PlaylistTidy::GoneTest &isGone,
               const std::atomic<bool> *cancel)
    {
        try {
            GoneLookup lookup(isGone);
            PlaylistLineReader reader(fd, path, from, to);
            PlaylistLineReader::Line line;
            while (reader.next(&line)) {
                requireGoingOn(cancel, path);
                // A line longer than any path names no file that can exist.
                if (line.overlong || lookup.isGone(line.entry))
                    ++missing;
            }
        } catch (...) {
            failure = std::current_exception();
        }
    }
};

// The start of the first line at or after `at` (`end` when none starts before it).
qint64 nextLineStart(int fd, const QByteArray &path, qint64 at, qint64 end)
{
    PlaylistLineReader reader(fd, path, at - 1, end);
    PlaylistLineReader::Line line;
    reader.next(&line); // the rest of the line `at` falls in, with the '\n' before it
    return reader.position();
}

// [from, end) cut at line starts into one slice, or for a long stretch into
// as many as there are helpers.
std::vector<MissingSlice> sliced(int fd, const QByteArray &path, qint64 from, qint64 end)
{
    const unsigned cores = std::thread::hardware_concurrency();
    // Half the cores at most: the count is background work.
    const qint64 count =
        end - from < kSharedBytes ? 1 : qint64(std::clamp(cores / 2, 1u, kMostHelpers));
    std::vector<MissingSlice> slices;
    qint64 start = from;
    for (qint64 i = 1; i <= count; ++i) {
        const qint64 cut =
            i == count ? end : nextLineStart(fd, path, from + (end - from) * i / count, end);
        if (cut > start)
            slices.push_back({start, cut, 0, {}});
        start = std::max(start, cut);
    }
    if (slices.empty())
        slices.push_back({from, end, 0, {}});
    return slices;
}

} // namespace

TidyTally::TidyTally(FileHandle file, const QByteArray &path, qsizetype lines)
    : m_file(std::move(file)), m_path(path),
      m_repeats(m_file.fd(), lines, path, RepeatIndex::Numbers::NotKept)
{}

void TidyTally::countTo(qint64 end, const PlaylistTidy::GoneTest &isGone,
                        const std::atomic<bool> *cancel)
{
    if (m_endsInsideLine && end > m_end)
        passLineEnd();
    std::vector<MissingSlice> slices = sliced(m_file.fd(), m_path, m_end, end);
    const auto countSlice = [this, &isGone, cancel](MissingSlice &slice) {
        slice.count(m_file.fd(), m_path, isGone, cancel);
    };
    // Last, so that a failure below joins the helpers before what they use goes.
    std::vector<OwnedThread> helpers;
    if (slices.size() > 1) {
        for (MissingSlice &slice : slices) {
            try {
                helpers.emplace_back([&countSlice, &slice] { countSlice(slice); }, "tidy count");
            } catch (const std::system_error &) {
                break; // no more threads to be had: the rest is counted here
            }
        }
    }
    const bool ended = countRepeats(end, cancel);
    for (size_t i = helpers.size(); i < slices.size(); ++i)
        countSlice(slices[i]);
    for (OwnedThread &helper : helpers)
        helper.join();
    for (const MissingSlice &slice : slices) {
        if (slice.failure)
            std::rethrow_exception(slice.failure);
        m_counts.missing += slice.missing;
    }
    m_endsInsideLine = !ended;
}

// The repeats among the lines up to `end`; false when the last line had no
// '\n'. The lines are taken a buffer's worth at a time, so that the slots
// of a few lines ahead are fetched from memory while one line is looked up:
// at ten million lines the table is far larger than any cache.
bool TidyTally::countRepeats(qint64 end, const std::atomic<bool> *cancel)
{
    constexpr size_t kAhead = 8;
    PlaylistLineReader reader(m_file.fd(), m_path, m_end, end);
    std::vector<PlaylistLineReader::Line> lines;
    std::vector<size_t> hashes;
    bool lastEnded = !m_endsInsideLine;
    while (reader.nextLines(&lines)) {
        requireGoingOn(cancel, m_path);
        hashes.resize(lines.size());
        for (size_t i = 0; i < lines.size(); ++i) {
            hashes[i] = m_repeats.hash(lines[i].entry);
            if (i >= kAhead)
                lookUp(lines[i - kAhead], hashes[i - kAhead], reader);
            m_repeats.prefetch(hashes[i]);
        }
        for (size_t i = lines.size() > kAhead ? lines.size() - kAhead : 0; i < lines.size(); ++i)
            lookUp(lines[i], hashes[i], reader);
        lastEnded = lines.back().ended;
    }
    m_end = reader.position();
    return lastEnded;
}

void TidyTally::lookUp(const PlaylistLineReader::Line &line, size_t hash,
                       const PlaylistLineReader &reader)
{
    // A line longer than any path is no repeat of one.
    const RepeatIndex::Held held{reader.bufferedAt(), reader.buffered()};
    const qsizetype earlier = line.overlong
                                  ? m_repeats.earlierCopy({}, line.offset, true)
                                  : m_repeats.earlierCopy(line.entry, hash, line.offset, held);
    if (earlier >= 0)
        ++m_counts.repeats;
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
