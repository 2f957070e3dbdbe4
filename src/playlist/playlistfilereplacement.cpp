// The replacements of the playlist file: a copy without some of its lines, or
// with other paths, written to the temporary file beside it and renamed over it.
#include "playlist/playlistfile.h"

#include "playlist/playlistfileio.h"

#include "core/apperror.h"
#include "core/disposal.h"
#include "core/filehandle.h"
#include "core/joinpath.h"
#include "core/syncdirectory.h"
#include "playlist/rowtext.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace PlaylistFileIo;

// Streams the lines that forEachEntry(put) hands to put() into the temporary
// file, a buffer at a time, so that rewriting a large playlist costs no copy of
// it in memory; the row names and line starts of the new file are gathered on
// the way. `lines` is about how many there will be.
template <typename ForEachEntry>
PlaylistFile::Replacement PlaylistFile::writeLines(ForEachEntry forEachEntry, qsizetype lines,
                                                   const std::atomic<bool> *cancel) const
{
    Replacement replacement;
    // Sizing the index up front spares the copies of growing it, which stall
    // the whole process. Room for an eighth more is left, so that the lines an
    // import appends next do not make the window copy an index of millions of
    // entries; room not written to costs no memory.
    const qsizetype room = lines + lines / 8 + 1024;
    replacement.lineStarts.reserve(room + 1);
    replacement.names.reserve(room, qsizetype(byteSize() * 3 / 5));
    constexpr size_t kFlushBytes = size_t(1) << 20;
    std::vector<char> pending;
    pending.reserve(kFlushBytes + 4096);
    qint64 written = 0;

    writeReplacement(
        [&](int fd) {
            const auto flush = [&] {
                const bool ok = writeAll(fd, pending.data(), qsizetype(pending.size()));
                pending.clear();
                return ok;
            };
            bool ok = true;
            forEachEntry([&](QByteArrayView entry) {
                if (!ok)
                    return;
                if (cancel && cancel->load(std::memory_order_relaxed)) {
                    errno = ECANCELED;
                    ok = false;
                    return;
                }
                pending.insert(pending.end(), entry.begin(), entry.end());
                // Reading drops one '\r' before the line end: an entry that itself
                // ends in '\r' keeps it only when its line ends in "\r\n".
                if (entry.endsWith('\r'))
                    pending.push_back('\r');
                pending.push_back('\n');
                written += entry.size() + (entry.endsWith('\r') ? 2 : 1);
                replacement.lineStarts.push_back(written);
                replacement.names.append(RowName(entry));
                if (pending.size() >= kFlushBytes)
                    ok = flush();
            });
            return ok && flush();
        },
        &replacement.signature);
    return replacement;
}

PlaylistFile::Replacement PlaylistFile::writeWithout(qsizetype index,
                                                     const std::atomic<bool> *cancel) const
{
    return writeLines(
        [&](auto put) {
            qsizetype number = 0;
            forEachEntry(m_removing, [&](QByteArrayView entry, qint64) {
                if (number++ != index)
                    put(entry);
            });
        },
        lineCount(), cancel);
}

PlaylistFile::Replacement PlaylistFile::writeKeeping(const KeepLine &keep,
                                                     const std::atomic<bool> *cancel) const
{
    return writeLines(
        [&](auto put) {
            qsizetype number = 0;
            qint64 start = 0;
            forEachEntry(m_removing, [&](QByteArrayView entry, qint64 next) {
                if (keep(number++, start, entry))
                    put(entry);
                start = next;
            });
        },
        lineCount(), cancel);
}

FileHandle PlaylistFile::openUnchanged() const
{
    FileHandle file = openForReading();
    requireUnchanged(file, "Не вдалося прочитати плейліст");
    return file;
}

void PlaylistFile::scanEntries(const FileHandle &file, const OnEntry &onEntry,
                               const std::atomic<bool> *cancel) const
{
    qsizetype number = 0;
    qint64 start = 0;
    bool cancelled = false;
    forEachEntry(file, [&](QByteArrayView entry, qint64 next) {
        if (cancelled || (cancel && cancel->load(std::memory_order_relaxed))) {
            cancelled = true;
            return;
        }
        onEntry(number++, start, entry);
        start = next;
    });
    if (cancelled)
        raise("Не вдалося прочитати плейліст", m_path, ECANCELED);
}

PlaylistFile::Replacement PlaylistFile::writeEntries(const QList<QByteArray> &paths) const
{
    requireUnchanged(openForReading(), "Не вдалося замінити шляхи в плейлісті");
    return writeLines(
        [&](auto put) {
            for (const QByteArray &path : paths)
                put(path);
        },
        paths.size());
}

PlaylistFile::Replacement PlaylistFile::writeEntries(const NameList &entries,
                                                     const NameList &newPaths) const
{
    requireUnchanged(openForReading(), "Не вдалося замінити шляхи в плейлісті");
    return writeLines(
        [&](auto put) {
            for (qsizetype i = 0; i < entries.size(); ++i) {
                const QByteArrayView newPath =
                    i < newPaths.size() ? newPaths.at(i) : QByteArrayView();
                put(newPath.isEmpty() ? entries.at(i) : newPath);
            }
        },
        entries.size());
}

NameList PlaylistFile::adoptReplacement(Replacement &&replacement)
{
    DisposeInBackground(std::exchange(m_lineStarts, std::move(replacement.lineStarts)));
    m_signature = replacement.signature;
    return std::move(replacement.names);
}

NameList PlaylistFile::finishRemoval(Replacement &&replacement)
{
    // The last handle of the file that was replaced: closing it frees the file.
    DisposeInBackground(std::exchange(m_removing, FileHandle()));
    return adoptReplacement(std::move(replacement));
}

void PlaylistFile::abandonRemoval()
{
    DisposeInBackground(std::exchange(m_removing, FileHandle()));
}

void PlaylistFile::clear()
{
    replaceWith({});
    DisposeInBackground(std::exchange(m_lineStarts, OffsetList{0}));
}

// Writes the new content beside the playlist, flushes it to the disk and
// renames it over the old file in one step: at any moment the playlist is
// either the old file or the complete new one. The temporary file is always
// created afresh, so nothing is ever written through a link or into a file
// that has other names too.
void PlaylistFile::replaceWith(const QByteArray &content)
{
    writeReplacement([&](int fd) { return writeAll(fd, content.constData(), content.size()); },
                     &m_signature);
}

// `write` fills the new file (false with errno set when it fails); `replaced`
// receives the state of the new playlist once it is in place.
template <typename Write>
void PlaylistFile::writeReplacement(Write write, FileSignature *replaced) const
{
    requireFolderInPlace("Не вдалося замінити плейліст");
    const std::optional<mode_t> oldPermissions = permissionsToKeep();
    removeStaleTemp();
    // The temporary file is made, and renamed, in the folder held open: a
    // folder moved away meanwhile takes both with it.
    const QByteArray tempName = inFolder(m_tempPath);
    FileHandle temp =
        FileHandle::openAt(folderFd(), tempName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
    if (!temp.isValid())
        raise("Не вдалося створити тимчасовий плейліст", m_tempPath);
    const auto removeTemp = [&] {
        temp.close();
        ::unlinkat(folderFd(), tempName.constData(), 0);
    };
    const auto fail = [&](const char *what, const QByteArray &path) {
        const int errnum = errno;
        removeTemp();
        raise(what, path, errnum);
    };

    // Where the file system keeps no permissions the new file has its default ones.
    if (oldPermissions)
        ::fchmod(temp.fd(), *oldPermissions);
    bool written = false;
    try {
        written = write(temp.fd());
    } catch (...) {
        // Out of memory while gathering the new line index, say: no half-written file stays.
        removeTemp();
        throw;
    }
    if (!written)
        fail("Не вдалося записати тимчасовий плейліст", m_tempPath);
    if (::fsync(temp.fd()) != 0)
        fail("Не вдалося записати на диск тимчасовий плейліст", m_tempPath);
    const FileSignature replacement = signatureOf(temp);
    if (!temp.close())
        fail("Не вдалося закрити тимчасовий плейліст", m_tempPath);
    // Held open across the rename, the old file is freed when this handle
    // closes, away from the caller, rather than inside rename().
    // A long write leaves time for the folder to be moved: looked at again just before.
    // The temporary file went with the folder: it is removed there, and
    // nothing at the old path is touched.
    if (!isFolderInPlace()) {
        removeTemp();
        requireFolderInPlace("Не вдалося замінити плейліст");
    }
    const QByteArray name = inFolder(m_path);
    FileHandle old = FileHandle::openAt(folderFd(), name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW);
    if (::renameat(folderFd(), tempName.constData(), folderFd(), name.constData()) != 0)
        fail("Не вдалося замінити плейліст", m_path);
    DisposeInBackground(std::move(old));
    *replaced = replacement;
    syncFolder();
}

// The permission bits of the playlist that a replacement takes over; none when
// there is no playlist. Anything but a regular file there is refused: a
// rename would put the new playlist in place of a FIFO or a device.
std::optional<mode_t> PlaylistFile::permissionsToKeep() const
{
    struct stat old;
    if (::fstatat(folderFd(), inFolder(m_path).constData(), &old, 0) != 0) {
        if (errno == ENOENT)
            return std::nullopt;
        raise("Не вдалося замінити плейліст", m_path);
    }
    if (!S_ISREG(old.st_mode))
        raiseNotRegular("Не вдалося замінити плейліст", m_path, old.st_mode);
    return old.st_mode & 0777;
}

// A temporary file left by a run killed before its rename, or a link put in
// its place, is removed (a link is never followed); anything else there is
// not the program's to remove.
void PlaylistFile::removeStaleTemp() const
{
    requireFolderInPlace("Не вдалося видалити залишений тимчасовий плейліст");
    const QByteArray tempName = inFolder(m_tempPath);
    struct stat info;
    if (::fstatat(folderFd(), tempName.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return;
        raise("Не вдалося створити тимчасовий плейліст", m_tempPath);
    }
    if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode))
        raiseNotRegular("Не вдалося створити тимчасовий плейліст", m_tempPath, info.st_mode);
    if (::unlinkat(folderFd(), tempName.constData(), 0) != 0 && errno != ENOENT)
        raise("Не вдалося видалити залишений тимчасовий плейліст", m_tempPath);
}
