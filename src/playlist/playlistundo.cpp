#include "playlist/playlistundo.h"

#include "core/apperror.h"
#include "core/joinpath.h"
#include "playlist/playlistfile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The state of `name` in the folder open as `dirFd`, links followed.
std::optional<FileSignature> signatureIn(int dirFd, const QByteArray &name)
{
    struct stat info;
    if (::fstatat(dirFd, name.constData(), &info, 0) != 0)
        return std::nullopt;
    return FileSignature::of(info);
}

// lstat() of `name` in the folder open as `dirFd`.
bool entryIn(int dirFd, const QByteArray &name, struct stat *info)
{
    return ::fstatat(dirFd, name.constData(), info, AT_SYMLINK_NOFOLLOW) == 0;
}

bool sameFile(const struct stat &info, const FileSignature &other)
{
    return info.st_dev == other.device && info.st_ino == other.inode;
}

} // namespace

PlaylistUndo::PlaylistUndo(PlaylistFile &playlist)
    : m_playlist(playlist), m_directory(ParentFolder(playlist.path()))
{
    m_path = JoinPath(m_directory, fileName);
    m_name = playlist.inFolder(m_path);
    m_playlistName = playlist.inFolder(playlist.path());
}

int PlaylistUndo::folderFd() const
{
    return m_playlist.folderFd();
}

std::optional<FileSignature> PlaylistUndo::playlistSignature() const
{
    return signatureIn(folderFd(), m_playlistName);
}

bool PlaylistUndo::clearKeeping()
{
    m_playlist.requireFolderInPlace("Не вдалося очистити плейліст");
    if (m_playlist.byteSize() == 0) {
        const bool kept = applies();
        m_playlist.clear();
        m_cleared = kept ? playlistSignature() : std::nullopt;
        return kept;
    }
    drop();
    // link() gives the playlist a second name without following anything.
    const bool linked =
        ::linkat(folderFd(), m_playlistName.constData(), folderFd(), m_name.constData(), 0) == 0;
    m_keepFailure.clear();
    if (!linked) {
        const int errnum = errno;
        m_keepFailure = keepBlocker();
        if (m_keepFailure.isEmpty())
            m_keepFailure =
                EInOutError::fromErrno(QStringLiteral("Список не вдалося зберегти для повернення"),
                                       m_path, errnum)
                    .text();
    }
    reached(Step::Kept);
    try {
        m_playlist.clear();
    } catch (...) {
        // Still the playlist itself when the clear did not replace it.
        const std::optional<FileSignature> now = playlistSignature();
        struct stat kept;
        if (linked && now && entryIn(folderFd(), m_name, &kept) && sameFile(kept, *now))
            ::unlinkat(folderFd(), m_name.constData(), 0);
        throw;
    }
    reached(Step::Cleared);
    m_cleared = linked ? playlistSignature() : std::nullopt;
    return m_cleared.has_value();
}

QString PlaylistUndo::keepBlocker() const
{
    struct stat there;
    if (!entryIn(folderFd(), m_name, &there) || S_ISREG(there.st_mode) || S_ISLNK(there.st_mode))
        return {};
    return QStringLiteral("Список не вдасться повернути: на місці \"%1\" лежить не звичайний "
                          "файл (тека, FIFO чи пристрій), і програма його не чіпає.")
        .arg(QString::fromUtf8(m_path));
}

bool PlaylistUndo::keepBeforeReplacing()
{
    // In a folder moved away nothing is kept; the replacement then fails by itself.
    if (!m_playlist.isFolderInPlace())
        return false;
    drop();
    return ::linkat(folderFd(), m_playlistName.constData(), folderFd(), m_name.constData(), 0) == 0;
}

void PlaylistUndo::replaced(bool kept)
{
    m_cleared = kept ? playlistSignature() : std::nullopt;
}

// Only the second name of the playlist as it still is is taken away.
void PlaylistUndo::abandonReplacing(bool kept)
{
    const std::optional<FileSignature> now = playlistSignature();
    struct stat keptFile;
    if (kept && now && entryIn(folderFd(), m_name, &keptFile) && sameFile(keptFile, *now))
        ::unlinkat(folderFd(), m_name.constData(), 0);
}

void PlaylistUndo::resume()
{
    m_cleared.reset();
    struct stat kept;
    if (!entryIn(folderFd(), m_name, &kept))
        return;
    const std::optional<FileSignature> now = playlistSignature();
    if (m_playlist.byteSize() == 0 && now && now->size == 0 && S_ISREG(kept.st_mode) &&
        kept.st_size > 0 && !sameFile(kept, *now)) {
        m_cleared = now;
        return;
    }
    drop();
}

bool PlaylistUndo::applies() const
{
    if (!m_cleared || playlistSignature() != m_cleared)
        return false;
    struct stat kept;
    return entryIn(folderFd(), m_name, &kept) && S_ISREG(kept.st_mode) &&
           !sameFile(kept, *m_cleared);
}

bool PlaylistUndo::canRestore()
{
    dropIfStale();
    return m_cleared.has_value();
}

void PlaylistUndo::dropIfStale()
{
    if (m_cleared && !applies())
        drop();
}

bool PlaylistUndo::restore()
{
    if (!canRestore())
        return false;
    m_playlist.requireFolderInPlace("Не вдалося повернути плейліст");
    if (::renameat(folderFd(), m_name.constData(), folderFd(), m_playlistName.constData()) != 0)
        throw EInOutError::fromErrno(QStringLiteral("Не вдалося повернути плейліст"), m_path,
                                     errno);
    m_cleared.reset();
    reached(Step::Restored);
    m_playlist.syncFolder();
    return true;
}

// Only a regular file or a link there is the program's to remove; a link is
// removed itself, never what it points to.
void PlaylistUndo::drop()
{
    m_cleared.reset();
    // What sits at the path of a folder moved away is another folder's.
    if (!m_playlist.isFolderInPlace())
        return;
    struct stat kept;
    if (entryIn(folderFd(), m_name, &kept) && (S_ISREG(kept.st_mode) || S_ISLNK(kept.st_mode)))
        ::unlinkat(folderFd(), m_name.constData(), 0);
}

void PlaylistUndo::reached(Step step) const
{
    if (m_stepHook)
        m_stepHook(step);
}
