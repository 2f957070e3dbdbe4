#include "playlist/movedfilefinder.h"

#include "core/apperror.h"
#include "core/folderhandle.h"
#include "playlist/missingfilecheck.h"
#include "playlist/rowtext.h"
#include "playlist/viewindex.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <new>
#include <set>
#include <sys/stat.h>
#include <utility>

namespace {

// The names looked for, every file of such a name the walk finds, and, once the walk is
// done, every tail of their paths below the searched folder ("name", "Album/name",
// "Artist/Album/name", ...) with how many of them end so. The paths are packed into one
// buffer and the tables hold numbers, so that a search for millions of names makes a
// few large allocations rather than one per name.
class CandidateIndex {
public:
    struct Tail {
        qsizetype count = 0;
        qsizetype path = -1; // one of them, as its number in paths()
    };

    // `nameOf(id)` is name number `id` of those add() is given.
    template <typename NameOf>
    CandidateIndex(qsizetype expectedNames, NameOf nameOf)
        : m_names(expectedNames, std::function<QByteArrayView(std::uint32_t)>(std::move(nameOf))),
          m_tails(0, [this](std::uint32_t id) { return tailText(m_tailSpans[id]); })
    {}

    void add(QByteArrayView name, std::uint32_t id) { m_names.insert(name, id); }
    bool isLookedFor(QByteArrayView name) const { return m_names.find(name) != kAbsent; }
    void addCandidate(QByteArrayView path) { m_paths.append(path); }

    // Called once, after the last addCandidate().
    void indexTails(qsizetype rootLength)
    {
        for (qsizetype number = 0; number < m_paths.size(); ++number) {
            const QByteArrayView path = m_paths.at(number);
            for (qsizetype slash = path.lastIndexOf('/'); slash >= rootLength;
                 slash = slash > 0 ? path.lastIndexOf('/', slash - 1) : -1) {
                if (m_tailSpans.size() >= UINT32_MAX)
                    throw std::bad_alloc();
                const auto id = std::uint32_t(m_tailSpans.size());
                m_tailSpans.push_back({number, slash + 1, {}});
                const auto [held, added] = m_tails.insert(path.sliced(slash + 1), id);
                if (!added)
                    m_tailSpans.pop_back();
                TailSpan &span = m_tailSpans[held];
                ++span.tail.count;
                span.tail.path = number;
            }
        }
    }
    Tail tail(QByteArrayView tail) const
    {
        const std::int64_t id = m_tails.find(tail);
        return id == kAbsent ? Tail{} : m_tailSpans[size_t(id)].tail;
    }
    const NameList &paths() const { return m_paths; }

private:
    static constexpr std::int64_t kAbsent = -1;
    struct TailSpan {
        qsizetype path;  // the path it was first seen in, as its number in m_paths
        qsizetype start; // where in that path the tail starts
        Tail tail;
    };
    QByteArrayView tailText(const TailSpan &span) const
    {
        return m_paths.at(span.path).sliced(span.start);
    }

    ViewIndex<std::function<QByteArrayView(std::uint32_t)>> m_names;
    NameList m_paths;
    std::vector<TailSpan> m_tailSpans;
    ViewIndex<std::function<QByteArrayView(std::uint32_t)>> m_tails;
};

QByteArray joined(const QByteArray &folder, QByteArrayView name)
{
    QByteArray path;
    path.reserve(folder.size() + 1 + name.size());
    path += folder;
    path += '/';
    path += name;
    return path;
}

// The kind of entry `name` in `dir`, as far as the walk cares: a folder to enter, a
// file (regular, or a link to one), or neither.
enum class EntryType { Folder, File, Other };

EntryType typeOf(int dirFd, const dirent &entry, bool nameLookedFor)
{
    unsigned char type = entry.d_type;
    struct stat info;
    if (type == DT_UNKNOWN) {
        if (::fstatat(dirFd, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            return EntryType::Other;
        type = S_ISDIR(info.st_mode)   ? DT_DIR
               : S_ISREG(info.st_mode) ? DT_REG
               : S_ISLNK(info.st_mode) ? DT_LNK
                                       : DT_UNKNOWN;
    }
    if (type == DT_DIR)
        return EntryType::Folder;
    if (type == DT_REG)
        return EntryType::File;
    // A link counts when it leads to a regular file; only asked for names looked for.
    if (type != DT_LNK || !nameLookedFor)
        return EntryType::Other;
    return ::fstatat(dirFd, entry.d_name, &info, 0) == 0 && S_ISREG(info.st_mode)
               ? EntryType::File
               : EntryType::Other;
}

class CandidateWalk {
public:
    CandidateWalk(CandidateIndex *index, Relocation *result, const std::atomic<bool> *cancel)
        : m_index(index), m_result(result), m_cancel(cancel)
    {}

    // Walks `root` ("" for "/") and its subfolders, one folder at a time from a stack.
    void run(const QByteArray &root)
    {
        std::vector<QByteArray> pending{root};
        bool isRoot = true;
        while (!pending.empty()) {
            if (m_cancel && m_cancel->load(std::memory_order_relaxed)) {
                m_result->cancelled = true;
                return;
            }
            const QByteArray folder = std::move(pending.back());
            pending.pop_back();
            listFolder(folder, isRoot, &pending);
            isRoot = false;
        }
    }

private:
    void listFolder(const QByteArray &folder, bool isRoot, std::vector<QByteArray> *pending)
    {
        // The chosen folder may itself be a link; below it, links to folders are not entered.
        const QByteArray openPath = folder.isEmpty() ? QByteArrayLiteral("/") : folder;
        const FolderHandle dir = FolderHandle::open(openPath, isRoot ? 0 : O_NOFOLLOW);
        if (!dir.isValid()) {
            const int errnum = errno;
            if (isRoot)
                throw EInOutError::fromErrno(QStringLiteral("Не вдалося відкрити теку"), openPath,
                                             errnum);
            m_result->skippedFolders.append(folder);
            return;
        }
        if (!firstVisit(dir.fd()))
            return;
        ++m_result->foldersVisited;
        while (const dirent *entry = ::readdir(dir.get()))
            take(folder, dir.fd(), *entry, pending);
    }

    void take(const QByteArray &folder, int dirFd, const dirent &entry,
              std::vector<QByteArray> *pending)
    {
        const QByteArrayView name(entry.d_name, qsizetype(std::strlen(entry.d_name)));
        if (name == "." || name == "..")
            return;
        const bool lookedFor = m_index->isLookedFor(name);
        switch (typeOf(dirFd, entry, lookedFor)) {
        case EntryType::Folder:
            if (!name.startsWith('.'))
                pending->push_back(joined(folder, name));
            break;
        case EntryType::File:
            ++m_result->filesSeen;
            if (lookedFor && !HoldsLineBreak(folder))
                m_index->addCandidate(joined(folder, name));
            break;
        case EntryType::Other:
            break;
        }
    }

    // Links to folders are not followed, but a folder mounted inside itself still
    // makes a cycle: a folder is known by device and inode and listed once.
    bool firstVisit(int dirFd)
    {
        struct stat info;
        if (::fstat(dirFd, &info) != 0)
            return true;
        return m_visited.insert({info.st_dev, info.st_ino}).second;
    }

    CandidateIndex *m_index;
    Relocation *m_result;
    const std::atomic<bool> *m_cancel;
    std::set<std::pair<dev_t, ino_t>> m_visited;
};

// The file chosen for one missing path, if any (its number among the candidates), and
// for how many folders up from the file its path agrees with the old one.
struct Choice {
    qsizetype path = -1;
    int steps = -1;
    bool ambiguous = false;
};

// Tries the tails of the old path shortest first (the name, then one folder more at
// each step): once no candidate ends in one, none ends in a longer one, and the
// candidates ending in the last tail found are the ones that agree furthest.
Choice choose(QByteArrayView old, const CandidateIndex &index)
{
    CandidateIndex::Tail best;
    int steps = -1;
    for (qsizetype slash = old.lastIndexOf('/'); slash >= 0;
         slash = slash > 0 ? old.lastIndexOf('/', slash - 1) : -1) {
        const CandidateIndex::Tail found = index.tail(old.sliced(slash + 1));
        if (found.count == 0)
            break;
        best = found;
        ++steps;
    }
    if (best.count == 0)
        return {};
    if (best.count == 1)
        return {best.path, steps, false};
    return {-1, -1, true};
}

// A file chosen for two old paths goes to the one whose folders agree further, and
// to neither on a tie.
void settleSharedChoices(std::vector<Choice> *choices, qsizetype candidates)
{
    constexpr size_t kNobody = SIZE_MAX;
    std::vector<size_t> holder(size_t(candidates), kNobody);
    std::vector<size_t> losers;
    for (size_t i = 0; i < choices->size(); ++i) {
        const Choice &choice = (*choices)[i];
        if (choice.path < 0)
            continue;
        size_t &held = holder[size_t(choice.path)];
        if (held == kNobody) {
            held = i;
            continue;
        }
        const int heldSteps = (*choices)[held].steps;
        if (choice.steps <= heldSteps)
            losers.push_back(i);
        if (choice.steps >= heldSteps) {
            losers.push_back(held);
            held = i;
        }
    }
    for (const size_t loser : losers)
        (*choices)[loser] = {-1, -1, true};
}

} // namespace

MovedFileFinder::MovedFileFinder(const QByteArray &folder) : m_folder(folder)
{
    while (m_folder.endsWith('/'))
        m_folder.chop(1);
}

Relocation MovedFileFinder::find(const NameList &entries, const std::vector<bool> &missing) const
{
    Relocation result;
    const qsizetype looked = std::min(entries.size(), qsizetype(missing.size()));
    const qsizetype missingCount = std::count(missing.begin(), missing.begin() + looked, true);
    // The tables number the paths looked for in 32 bits.
    if (missingCount >= qsizetype(UINT32_MAX))
        throw std::bad_alloc();
    // The missing paths looked for (an entry listed twice is looked for once), as the
    // entry each was first seen at.
    std::vector<qsizetype> wanted;
    wanted.reserve(size_t(missingCount));
    const auto wantedPath = [&](std::uint32_t id) { return entries.at(wanted[id]); };
    ViewIndex wantedOf(missingCount, wantedPath);
    CandidateIndex index(missingCount, [&](std::uint32_t id) { return RowName(wantedPath(id)); });
    constexpr size_t kNotLookedFor = SIZE_MAX;
    std::vector<size_t> wantedOfEntry(size_t(entries.size()), kNotLookedFor);
    for (qsizetype i = 0; i < looked; ++i) {
        if (!missing[size_t(i)])
            continue;
        ++result.missing;
        const QByteArrayView path = entries.at(i);
        const auto [id, added] = wantedOf.insert(path, std::uint32_t(wanted.size()));
        if (added) {
            wanted.push_back(i);
            index.add(RowName(path), id);
        }
        wantedOfEntry[size_t(i)] = id;
    }

    CandidateWalk(&index, &result, m_cancel).run(m_folder);
    if (result.cancelled) {
        result.notFound = result.missing;
        result.newPaths = emptyNames(entries.size());
        return result;
    }
    index.indexTails(m_folder.size());

    std::vector<Choice> choices;
    choices.reserve(wanted.size());
    for (const qsizetype entry : wanted)
        choices.push_back(choose(entries.at(entry), index));
    settleSharedChoices(&choices, index.paths().size());

    // The new paths' bytes first, so that the list is allocated once.
    qsizetype newBytes = 0;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (wantedOfEntry[size_t(i)] == kNotLookedFor)
            continue;
        const Choice &choice = choices[wantedOfEntry[size_t(i)]];
        if (choice.path >= 0) {
            newBytes += index.paths().at(choice.path).size();
            ++result.found;
        } else {
            ++(choice.ambiguous ? result.ambiguous : result.notFound);
        }
    }
    result.newPaths.reserve(entries.size(), newBytes);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const size_t wantedAt = wantedOfEntry[size_t(i)];
        const qsizetype path = wantedAt == kNotLookedFor ? -1 : choices[wantedAt].path;
        result.newPaths.append(path >= 0 ? index.paths().at(path) : QByteArrayView());
    }
    return result;
}

NameList MovedFileFinder::emptyNames(qsizetype count)
{
    NameList names;
    names.reserve(count, 0);
    for (qsizetype i = 0; i < count; ++i)
        names.append({});
    return names;
}

std::vector<bool> MovedFileFinder::missingEntries(const NameList &entries)
{
    std::vector<bool> missing(size_t(entries.size()));
    // One buffer for every path: the check wants it ended by '\0'.
    QByteArray path;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        path.resize(0);
        path.append(entries.at(i));
        missing[size_t(i)] = MissingFileCheck::isGone(path);
    }
    return missing;
}
