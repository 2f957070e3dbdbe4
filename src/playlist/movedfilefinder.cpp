#include "playlist/movedfilefinder.h"

#include "core/apperror.h"
#include "core/folderhandle.h"
#include "playlist/missingfilecheck.h"
#include "playlist/rowtext.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <QHash>
#include <set>
#include <sys/stat.h>
#include <utility>

namespace {

// The names looked for, every file of such a name the walk finds, and, once the walk is
// done, every tail of their paths below the searched folder ("name", "Album/name",
// "Artist/Album/name", ...) with how many of them end so.
class CandidateIndex {
public:
    struct Tail {
        qsizetype count = 0;
        const QByteArray *path = nullptr; // one of them
    };

    qsizetype add(QByteArrayView name)
    {
        if (const auto it = m_nameIds.constFind(name); it != m_nameIds.cend())
            return *it;
        m_candidates.emplace_back();
        return m_nameIds.insert(name, qsizetype(m_candidates.size()) - 1).value();
    }
    qsizetype idOf(QByteArrayView name) const { return m_nameIds.value(name, -1); }
    void addCandidate(qsizetype nameId, QByteArray &&path)
    {
        m_candidates[size_t(nameId)].push_back(std::move(path));
    }

    // Called once, after the last addCandidate(): the keys are views of the paths kept.
    void indexTails(qsizetype rootLength)
    {
        for (const std::vector<QByteArray> &group : m_candidates) {
            for (const QByteArray &path : group) {
                for (qsizetype slash = path.lastIndexOf('/'); slash >= rootLength;
                     slash = slash > 0 ? path.lastIndexOf('/', slash - 1) : -1) {
                    Tail &tail = m_tails[QByteArrayView(path).sliced(slash + 1)];
                    ++tail.count;
                    tail.path = &path;
                }
            }
        }
    }
    Tail tail(QByteArrayView tail) const { return m_tails.value(tail); }

private:
    QHash<QByteArrayView, qsizetype> m_nameIds;
    std::vector<std::vector<QByteArray>> m_candidates;
    QHash<QByteArrayView, Tail> m_tails;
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
        const qsizetype nameId = m_index->idOf(name);
        switch (typeOf(dirFd, entry, nameId >= 0)) {
        case EntryType::Folder:
            if (!name.startsWith('.'))
                pending->push_back(joined(folder, name));
            break;
        case EntryType::File:
            ++m_result->filesSeen;
            if (nameId >= 0 && !HoldsLineBreak(folder))
                m_index->addCandidate(nameId, joined(folder, name));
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

// The file chosen for one missing path, if any, and for how many folders up from the
// file its path agrees with the old one.
struct Choice {
    const QByteArray *path = nullptr;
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
    return {nullptr, -1, true};
}

// A file chosen for two old paths goes to the one whose folders agree further, and
// to neither on a tie.
void settleSharedChoices(std::vector<Choice> *choices)
{
    QHash<const QByteArray *, size_t> holder;
    std::vector<size_t> losers;
    for (size_t i = 0; i < choices->size(); ++i) {
        const Choice &choice = (*choices)[i];
        if (!choice.path)
            continue;
        const auto it = holder.find(choice.path);
        if (it == holder.end()) {
            holder.insert(choice.path, i);
            continue;
        }
        const int heldSteps = (*choices)[*it].steps;
        if (choice.steps <= heldSteps)
            losers.push_back(i);
        if (choice.steps >= heldSteps) {
            losers.push_back(*it);
            *it = i;
        }
    }
    for (const size_t loser : losers)
        (*choices)[loser] = {nullptr, -1, true};
}

} // namespace

MovedFileFinder::MovedFileFinder(const QByteArray &folder) : m_folder(folder)
{
    while (m_folder.endsWith('/'))
        m_folder.chop(1);
}

Relocation MovedFileFinder::find(const QList<QByteArray> &entries,
                                 const std::vector<bool> &missing) const
{
    Relocation result;
    result.newPaths.resize(entries.size());
    CandidateIndex index;
    // The missing paths looked for (an entry listed twice is looked for once).
    std::vector<QByteArrayView> wanted;
    QHash<QByteArrayView, size_t> wantedOf;
    std::vector<size_t> wantedOfEntry(size_t(entries.size()), SIZE_MAX);
    for (qsizetype i = 0; i < entries.size() && size_t(i) < missing.size(); ++i) {
        if (!missing[size_t(i)])
            continue;
        ++result.missing;
        auto it = wantedOf.find(entries[i]);
        if (it == wantedOf.end()) {
            it = wantedOf.insert(entries[i], wanted.size());
            index.add(RowName(entries[i]));
            wanted.push_back(entries[i]);
        }
        wantedOfEntry[size_t(i)] = *it;
    }

    CandidateWalk(&index, &result, m_cancel).run(m_folder);
    if (result.cancelled) {
        result.notFound = result.missing;
        return result;
    }
    index.indexTails(m_folder.size());

    std::vector<Choice> choices;
    choices.reserve(wanted.size());
    for (const QByteArrayView one : wanted)
        choices.push_back(choose(one, index));
    settleSharedChoices(&choices);

    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (wantedOfEntry[size_t(i)] == SIZE_MAX)
            continue;
        const Choice &choice = choices[wantedOfEntry[size_t(i)]];
        if (choice.path) {
            result.newPaths[i] = *choice.path;
            ++result.found;
        } else {
            ++(choice.ambiguous ? result.ambiguous : result.notFound);
        }
    }
    return result;
}

std::vector<bool> MovedFileFinder::missingEntries(const QList<QByteArray> &entries)
{
    std::vector<bool> missing(size_t(entries.size()));
    for (qsizetype i = 0; i < entries.size(); ++i)
        missing[size_t(i)] = MissingFileCheck::isGone(entries[i]);
    return missing;
}
