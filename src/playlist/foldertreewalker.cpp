#include "playlist/foldertreewalker.h"

#include "core/apperror.h"
#include "core/currentdirectory.h"
#include "core/folderhandle.h"
#include "filetype/playabletypes.h"
#include "playlist/nameorder.h"
#include "playlist/pathlimit.h"
#include "playlist/rowtext.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <QSet>
#include <string>
#include <sys/stat.h>
#include <unordered_set>
#include <vector>

namespace {

struct DirId {
    dev_t device;
    ino_t inode;
    bool operator==(const DirId &) const = default;
};

struct DirIdHash {
    size_t operator()(const DirId &id) const
    {
        return std::hash<ino_t>()(id.inode) ^ (std::hash<dev_t>()(id.device) << 1);
    }
};

// One entry kept from a folder listing: its name and sort key, as spans of the
// listing's shared buffers (one allocation per folder rather than per name).
struct Entry {
    uint32_t nameOffset;
    uint32_t nameLength;
    uint32_t keyOffset;
    uint32_t keyLength;
};

struct Listing {
    std::string names;
    std::vector<uint32_t> keys;
    std::vector<Entry> files;
    std::vector<Entry> folders;

    void clear()
    {
        names.clear();
        keys.clear();
        files.clear();
        folders.clear();
    }

    void add(std::vector<Entry> &to, const char *name, size_t length)
    {
        const Entry entry{uint32_t(names.size()), uint32_t(length), uint32_t(keys.size()), 0};
        names.append(name, length);
        AppendNameSortKey(name, qsizetype(length), keys);
        to.push_back(entry);
        to.back().keyLength = uint32_t(keys.size() - entry.keyOffset);
    }

    void sort(std::vector<Entry> &entries) const
    {
        std::sort(entries.begin(), entries.end(), [this](const Entry &a, const Entry &b) {
            const int order = CompareNameSortKeys(keys.data() + a.keyOffset, a.keyLength,
                                                  keys.data() + b.keyOffset, b.keyLength);
            if (order != 0)
                return order < 0;
            const std::string_view aName(names.data() + a.nameOffset, a.nameLength);
            const std::string_view bName(names.data() + b.nameOffset, b.nameLength);
            return aName < bName;
        });
    }

    QByteArray path(const QByteArray &prefix, const Entry &entry) const
    {
        QByteArray path;
        path.reserve(prefix.size() + entry.nameLength);
        path.append(prefix);
        path.append(names.data() + entry.nameOffset, entry.nameLength);
        return path;
    }
};

enum class ListResult { Listed, AlreadyListed, Failed, Cancelled };

bool isDotOrDotDot(const char *name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

QByteArray absoluteFolder(const QByteArray &root)
{
    QByteArray path = root;
    if (!path.startsWith('/')) {
        // Left relative when the current folder cannot be told: its open then fails.
        if (QByteArray base = CurrentDirectory(); !base.isEmpty()) {
            if (!base.endsWith('/'))
                base += '/';
            path.prepend(base);
        }
    }
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path;
}

// The state of one walk: the folders listed so far (so that none is listed twice,
// across every root of the walk) and the summary it comes to.
class TreeWalk {
public:
    TreeWalk(const FileMask &mask, const std::atomic<bool> *cancel,
             const FolderTreeWalker::FolderHandler &onFolder,
             const FolderTreeWalker::FileHandler &onFile)
        : m_mask(mask), m_cancel(cancel), m_onFolder(onFolder), m_onFile(onFile)
    {}

    // Reads one folder into the listing: matching files and enterable subfolders, sorted.
    ListResult list(const QByteArray &folder);
    // Hands out the listed folder's files, then walks its subfolders, depth first.
    // Returns false when cancelled.
    bool walkFromListed(QByteArray folder);
    // A single file given as a root: taken when its name matches the mask or
    // names a type the player plays, noted as skipped otherwise.
    void takeFile(const QByteArray &path);
    // Notes a folder that could not be listed, once however often it is reached.
    void noteSkipped(const QByteArray &folder);

    bool isCancelled() const { return m_cancel && m_cancel->load(std::memory_order_relaxed); }

    FolderWalkSummary summary;
    // errno of the last failed list().
    int failure = 0;

private:
    void keep(int dirFd, const dirent &entry);

    const FileMask &m_mask;
    const std::atomic<bool> *m_cancel;
    const FolderTreeWalker::FolderHandler &m_onFolder;
    const FolderTreeWalker::FileHandler &m_onFile;
    std::unordered_set<DirId, DirIdHash> m_listed;
    QSet<QByteArray> m_skipped;
    Listing m_listing;
};

ListResult TreeWalk::list(const QByteArray &folder)
{
    m_listing.clear();
    const FolderHandle dir = FolderHandle::open(folder);
    if (!dir.isValid()) {
        failure = errno;
        return ListResult::Failed;
    }
    struct stat info;
    if (::fstat(dir.fd(), &info) != 0) {
        failure = errno;
        return ListResult::Failed;
    }
    if (!m_listed.insert(DirId{info.st_dev, info.st_ino}).second)
        return ListResult::AlreadyListed;

    for (;;) {
        if (isCancelled())
            return ListResult::Cancelled;
        errno = 0;
        const dirent *entry = ::readdir(dir.get());
        if (!entry) {
            if (errno != 0) {
                failure = errno;
                return ListResult::Failed;
            }
            break;
        }
        keep(dir.fd(), *entry);
    }
    m_listing.sort(m_listing.files);
    m_listing.sort(m_listing.folders);
    return ListResult::Listed;
}

// Adds one entry of the folder open as `dirFd` to the listing when it is a
// matching file or an enterable subfolder.
void TreeWalk::keep(int dirFd, const dirent &entry)
{
    const char *name = entry.d_name;
    if (isDotOrDotDot(name))
        return;
    const size_t length = std::strlen(name);
    const bool hidden = name[0] == '.';

    bool isFolder = entry.d_type == DT_DIR;
    bool isFile = entry.d_type == DT_REG;
    bool matches = false;
    if (entry.d_type == DT_LNK || entry.d_type == DT_UNKNOWN) {
        // Only a stat tells what a link (or an untyped entry) is; spare it when
        // the entry could be taken neither as a file nor as a folder.
        matches = m_mask.matches(name, qsizetype(length));
        if (!matches && hidden)
            return;
        struct stat target;
        if (::fstatat(dirFd, name, &target, 0) != 0)
            return;
        isFolder = S_ISDIR(target.st_mode);
        isFile = S_ISREG(target.st_mode);
    } else if (isFile) {
        matches = m_mask.matches(name, qsizetype(length));
    }

    if (isFolder) {
        if (hidden)
            return;
        if (HoldsLineBreak(QByteArrayView(name, qsizetype(length)))) {
            ++summary.lineBreakFolders;
            return;
        }
        m_listing.add(m_listing.folders, name, length);
    } else if (isFile && matches) {
        if (HoldsLineBreak(QByteArrayView(name, qsizetype(length)))) {
            ++summary.lineBreakFiles;
            return;
        }
        m_listing.add(m_listing.files, name, length);
    }
}

bool TreeWalk::walkFromListed(QByteArray folder)
{
    // Folders still to walk, the next one last: popping the top and pushing its
    // subfolders in reverse order gives the depth-first order.
    std::vector<QByteArray> pending;
    for (;;) {
        ++summary.foldersVisited;
        if (m_onFolder)
            m_onFolder(folder);
        const QByteArray prefix = folder.endsWith('/') ? folder : folder + '/';
        for (const Entry &file : m_listing.files) {
            if (isCancelled())
                return false;
            QByteArray path = m_listing.path(prefix, file);
            if (path.size() > kMaxPathBytes) {
                ++summary.tooLongPaths;
                continue;
            }
            m_onFile(std::move(path));
            ++summary.filesFound;
        }
        for (auto it = m_listing.folders.rbegin(); it != m_listing.folders.rend(); ++it) {
            QByteArray path = m_listing.path(prefix, *it);
            if (path.size() > kMaxPathBytes)
                ++summary.tooLongFolders;
            else
                pending.push_back(std::move(path));
        }

        ListResult result = ListResult::AlreadyListed;
        while (result != ListResult::Listed) {
            if (pending.empty())
                return true;
            folder = std::move(pending.back());
            pending.pop_back();
            result = list(folder);
            if (result == ListResult::Failed)
                noteSkipped(folder);
            else if (result == ListResult::Cancelled)
                return false;
        }
    }
}

void TreeWalk::takeFile(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    const char *name = path.constData() + slash + 1;
    const qsizetype length = path.size() - slash - 1;
    if (!m_mask.matches(name, length) && !IsPlayableFileName(QByteArrayView(name, length))) {
        summary.unplayableFiles.append(path);
        return;
    }
    if (HoldsLineBreak(QByteArrayView(name, length))) {
        ++summary.lineBreakFiles;
        return;
    }
    if (path.size() > kMaxPathBytes) {
        ++summary.tooLongPaths;
        return;
    }
    m_onFile(QByteArray(path));
    ++summary.filesFound;
}

void TreeWalk::noteSkipped(const QByteArray &folder)
{
    if (!m_skipped.contains(folder)) {
        m_skipped.insert(folder);
        summary.skippedFolders.append(folder);
    }
}

} // namespace

FolderTreeWalker::FolderTreeWalker(const QByteArray &mask) : m_mask(mask) {}

FolderWalkSummary FolderTreeWalker::walk(const QByteArray &root, const FileHandler &onFile) const
{
    TreeWalk walk(m_mask, m_cancel, m_onFolder, onFile);
    FolderWalkSummary &summary = walk.summary;

    const QByteArray start = absoluteFolder(root);
    if (root.isEmpty()) {
        summary.rootErrno = ENOENT;
    } else {
        switch (walk.list(start)) {
        case ListResult::Failed:
            summary.rootErrno = walk.failure;
            break;
        case ListResult::Cancelled:
            summary.cancelled = true;
            return summary;
        default:
            break;
        }
    }
    if (summary.rootErrno != 0) {
        summary.errorText = EInOutError::fromErrno(QStringLiteral("Не вдалося відкрити теку"),
                                                   start, summary.rootErrno)
                                .text();
        return summary;
    }
    if (!walk.walkFromListed(start))
        summary.cancelled = true;
    return summary;
}

FolderWalkSummary FolderTreeWalker::walkItems(const QList<QByteArray> &items,
                                              const FileHandler &onFile) const
{
    TreeWalk walk(m_mask, m_cancel, m_onFolder, onFile);
    FolderWalkSummary &summary = walk.summary;
    for (const QByteArray &item : items) {
        if (walk.isCancelled()) {
            summary.cancelled = true;
            break;
        }
        if (item.isEmpty())
            continue;
        const QByteArray path = absoluteFolder(item);
        if (path.size() > kMaxPathBytes) {
            ++summary.tooLongPaths;
            continue;
        }
        struct stat info;
        if (::stat(path.constData(), &info) != 0)
            continue;
        if (S_ISREG(info.st_mode)) {
            walk.takeFile(path);
            continue;
        }
        if (!S_ISDIR(info.st_mode))
            continue;
        const ListResult result = walk.list(path);
        if (result == ListResult::Failed) {
            walk.noteSkipped(path);
        } else if (result == ListResult::Cancelled ||
                   (result == ListResult::Listed && !walk.walkFromListed(path))) {
            summary.cancelled = true;
            break;
        }
    }
    return summary;
}
