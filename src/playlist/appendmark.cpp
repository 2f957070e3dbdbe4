/*
 * Keeps the record of a running append in an extended attribute, or in a side file when the
 * attribute cannot be set. set() remembers which place took the record, and clear() removes it
 * from there. take() does not rely on that memory: it looks in both places, since the record may
 * come from an earlier run, and empties them as it reads.
 */
#include "playlist/appendmark.h"

#include "core/filehandle.h"
#include "core/joinpath.h"
#include "core/syncdirectory.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// One byte more than a record can have: a longer text is known to be too long
// without reading all of it.
constexpr qsizetype readLimit = AppendRecord::maxTextLength + 1;

} // namespace

// With a folder descriptor the bare name is enough, and it still reaches the same folder after a
// rename. With AT_FDCWD the joined path is used.
AppendMark::AppendMark(const QByteArray &directory, int folderFd)
    : m_sidePath(JoinPath(directory, fileName)), m_folderFd(folderFd),
      m_sideName(folderFd == AT_FDCWD ? m_sidePath : QByteArray(fileName))
{}

bool AppendMark::set(int fd, const AppendRecord &record)
{
    const QByteArray text = record.text();
    if (::fsetxattr(fd, attributeName, text.constData(), size_t(text.size()), 0) == 0)
        m_recordedIn = Place::Attribute;
    else if (setSideFile(text))
        m_recordedIn = Place::SideFile;
    else
        m_recordedIn = Place::Nowhere;
    return m_recordedIn != Place::Nowhere;
}

void AppendMark::clear(int fd)
{
    if (m_recordedIn == Place::Attribute)
        ::fremovexattr(fd, attributeName);
    else if (m_recordedIn == Place::SideFile)
        ::unlinkat(m_folderFd, m_sideName.constData(), 0);
    m_recordedIn = Place::Nowhere;
}

// A file or a link left in the way is replaced; the new file is created
// afresh, never written through a link.
bool AppendMark::setSideFile(const QByteArray &text) const
{
    // The old entry has to go first, because O_EXCL refuses a name that exists.
    if (!removeSideFile())
        return false;
    FileHandle file =
        FileHandle::openAt(m_folderFd, m_sideName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
    if (!file.isValid())
        return false;
    // The text counts as written only after fsync and close succeed too; on a failure the partial
    // file is removed.
    const bool written = writeAll(file.fd(), text.constData(), text.size()) &&
                         ::fsync(file.fd()) == 0 && file.close();
    if (!written) {
        ::unlinkat(m_folderFd, m_sideName.constData(), 0);
        return false;
    }
    syncFolder();
    return true;
}

// True when nothing is left at the side file's path.
bool AppendMark::removeSideFile() const
{
    struct stat info;
    if (!sideFileStat(&info))
        return errno == ENOENT;
    // A directory, socket or other special file is not ours to remove, so set() fails over to
    // Nowhere.
    if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode))
        return false;
    // ENOENT means the entry vanished after the check, which is just as good.
    return ::unlinkat(m_folderFd, m_sideName.constData(), 0) == 0 || errno == ENOENT;
}

bool AppendMark::anyLeft(int fd) const
{
    struct stat info;
    // Size 0 asks only for the attribute's length, so even an empty value counts as left.
    return ::fgetxattr(fd, attributeName, nullptr, 0) >= 0 || sideFileStat(&info);
}

bool AppendMark::sideFileStat(struct stat *info) const
{
    // A link is described itself, so one pointing nowhere still counts as present.
    return ::fstatat(m_folderFd, m_sideName.constData(), info, AT_SYMLINK_NOFOLLOW) == 0;
}

void AppendMark::syncFolder() const
{
    if (m_folderFd == AT_FDCWD)
        syncDirectory(ParentFolder(m_sidePath));
    else
        ::fsync(m_folderFd);
}

std::vector<AppendRecord> AppendMark::take(int fd) const
{
    std::vector<AppendRecord> records;
    // Both places are emptied, even when the first yields a record; the attribute's record comes
    // first.
    for (const std::optional<AppendRecord> &record : {takeAttribute(fd), takeSideFile()}) {
        if (record)
            records.push_back(*record);
    }
    return records;
}

std::optional<AppendRecord> AppendMark::takeAttribute(int fd) const
{
    char value[readLimit];
    const ssize_t length = ::fgetxattr(fd, attributeName, value, sizeof value);
    // ERANGE means a value over 84 bytes, one more than the longest record; it is removed like the
    // others but not parsed.
    if (length < 0 && errno != ERANGE)
        return std::nullopt; // none, or a file system without attributes
    ::fremovexattr(fd, attributeName);
    if (length < 0)
        return std::nullopt; // longer than any record
    return AppendRecord::parse(QByteArrayView(value, qsizetype(length)));
}

std::optional<AppendRecord> AppendMark::takeSideFile() const
{
    struct stat info;
    if (!sideFileStat(&info))
        return std::nullopt;
    if (!S_ISREG(info.st_mode)) {
        removeSideFile(); // a link is removed unread; anything else stays
        return std::nullopt;
    }
    char value[readLimit];
    ssize_t length = -1;
    // The entry may have been swapped since the check: O_NOFOLLOW refuses a link, and O_NONBLOCK
    // keeps the open from hanging on a pipe.
    if (const FileHandle file =
            FileHandle::openAt(m_folderFd, m_sideName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
        file.isValid()) {
        do {
            length = ::read(file.fd(), value, sizeof value);
        } while (length < 0 && errno == EINTR);
    }
    // Removed even when it could not be read, so that a bad record does not turn up again at the
    // next load.
    removeSideFile();
    if (length < 0)
        return std::nullopt;
    return AppendRecord::parse(QByteArrayView(value, qsizetype(length)));
}
