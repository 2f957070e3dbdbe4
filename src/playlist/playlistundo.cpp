#include "playlist/playlistundo.h"

#include "core/apperror.h"
#include "core/filehandle.h"
#include "core/joinpath.h"
#include "playlist/playlistfile.h"

#include <cerrno>
#include <fcntl.h>
#include <QList>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>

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

// Inode numbers are unique only within one device, so both are compared; size and time play no
// part.
bool sameFile(const struct stat &info, const FileSignature &other)
{
    return info.st_dev == other.device && info.st_ino == other.inode;
}

// The kept list as it was given its second name: still that file, of that
// size, and with no other name (a name given to it since would reach the
// playlist once it is brought back).
bool isKeptFile(const struct stat &info, const FileSignature &kept)
{
    return S_ISREG(info.st_mode) && info.st_nlink == 1 && sameFile(info, kept) &&
           info.st_size == kept.size;
}

// The record, in an extended attribute of the playlist, of the list kept for
// it, so that a later start knows the kept file again and knows the playlist
// is still the file the clear or tidy-up left: the kept file's device, inode
// and size, then the playlist's size and modification time (seconds,
// nanoseconds), in plain decimal, one space between them.
constexpr char recordAttribute[] = "user.ostrel.undo";
constexpr int recordFields = 6;
constexpr qsizetype recordReadLimit = recordFields * 21;

struct UndoRecord {
    FileSignature kept;
    off_t listSize = -1;
    timespec listModified{};
};

QByteArray recordText(const UndoRecord &record)
{
    return QByteArray::number(quint64(record.kept.device)) + ' ' +
           QByteArray::number(quint64(record.kept.inode)) + ' ' +
           QByteArray::number(qint64(record.kept.size)) + ' ' +
           QByteArray::number(qint64(record.listSize)) + ' ' +
           QByteArray::number(qint64(record.listModified.tv_sec)) + ' ' +
           QByteArray::number(qint64(record.listModified.tv_nsec));
}

std::optional<UndoRecord> parseRecord(QByteArrayView text)
{
    const QList<QByteArray> fields = text.toByteArray().split(' ');
    if (fields.size() != recordFields)
        return std::nullopt;
    quint64 numbers[recordFields];
    for (int i = 0; i < recordFields; ++i) {
        bool ok = !fields[i].isEmpty() && fields[i].front() != '+';
        numbers[i] = ok ? fields[i].toULongLong(&ok) : 0;
        if (!ok)
            return std::nullopt;
    }
    UndoRecord record;
    record.kept.device = dev_t(numbers[0]);
    record.kept.inode = ino_t(numbers[1]);
    record.kept.size = off_t(numbers[2]);
    record.listSize = off_t(numbers[3]);
    record.listModified = {time_t(numbers[4]), long(numbers[5])};
    return record;
}

// The playlist as `name` in the folder open as `dirFd`, opened only to read
// or write its record: never through a link, never waiting on a FIFO.
FileHandle openForRecord(int dirFd, const QByteArray &name)
{
    return FileHandle::openAt(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
}

std::optional<UndoRecord> recordOf(const FileHandle &file)
{
    char text[recordReadLimit];
    const ssize_t length = ::fgetxattr(file.fd(), recordAttribute, text, sizeof text);
    if (length < 0)
        return std::nullopt;
    return parseRecord(QByteArrayView(text, qsizetype(length)));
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
        if (kept)
            settle();
        else
            forget();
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
    const std::optional<FileSignature> keptFile =
        linked ? signatureIn(folderFd(), m_name) : std::nullopt;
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
    m_kept = keptFile;
    if (m_kept)
        settle();
    else
        forget();
    return m_cleared.has_value();
}

// The kept list m_kept applies to the playlist as it is now; the playlist
// records it for a later start.
void PlaylistUndo::settle()
{
    m_refusal.clear();
    m_cleared = playlistSignature();
    if (!m_cleared || !m_kept)
        return;
    const FileHandle playlist = openForRecord(folderFd(), m_playlistName);
    struct stat info;
    if (!playlist.isValid() || ::fstat(playlist.fd(), &info) != 0 ||
        FileSignature::of(info) != *m_cleared)
        return;
    // Where the file system keeps no attributes, the list is offered until the
    // window closes, and after a restart only when the playlist is empty.
    const QByteArray text = recordText({*m_kept, m_cleared->size, m_cleared->modified});
    ::fsetxattr(playlist.fd(), recordAttribute, text.constData(), size_t(text.size()), 0);
}

void PlaylistUndo::forget()
{
    m_cleared.reset();
    m_kept.reset();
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
    if (::linkat(folderFd(), m_playlistName.constData(), folderFd(), m_name.constData(), 0) != 0)
        return false;
    m_kept = signatureIn(folderFd(), m_name);
    return m_kept.has_value();
}

void PlaylistUndo::replaced(bool kept)
{
    if (kept && m_kept)
        settle();
    else
        forget();
}

// Only the second name of the playlist as it still is is taken away.
void PlaylistUndo::abandonReplacing(bool kept)
{
    const std::optional<FileSignature> now = playlistSignature();
    struct stat keptFile;
    if (kept && now && entryIn(folderFd(), m_name, &keptFile) && sameFile(keptFile, *now))
        ::unlinkat(folderFd(), m_name.constData(), 0);
    forget();
}

// With the playlist's record, the kept list applies while the playlist is
// still the file the clear or tidy-up left; without one (a file system that
// keeps no attributes), while the playlist is still empty.
void PlaylistUndo::resume()
{
    forget();
    m_refusal.clear();
    struct stat kept;
    if (!entryIn(folderFd(), m_name, &kept))
        return;
    const std::optional<FileSignature> now = playlistSignature();
    std::optional<UndoRecord> record;
    if (const FileHandle playlist = openForRecord(folderFd(), m_playlistName); playlist.isValid())
        record = recordOf(playlist);
    const FileSignature &loaded = m_playlist.signature();
    const bool recorded = record && now && *now == loaded && loaded.size == record->listSize &&
                          loaded.modified.tv_sec == record->listModified.tv_sec &&
                          loaded.modified.tv_nsec == record->listModified.tv_nsec;
    const bool emptied = !record && m_playlist.byteSize() == 0 && now && now->size == 0;
    if ((recorded || emptied) && S_ISREG(kept.st_mode) && kept.st_size > 0 &&
        !sameFile(kept, *now)) {
        m_cleared = now;
        // What restore() must find at the kept list's name.
        m_kept = recorded ? record->kept : FileSignature::of(kept);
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

QString PlaylistUndo::takeRefusal()
{
    return std::exchange(m_refusal, QString());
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
    // Only the file this program kept is brought back: one put in its place,
    // or given another name since, would make the playlist that file.
    const FileHandle kept = openForRecord(folderFd(), m_name);
    struct stat info;
    if (!kept.isValid() || ::fstat(kept.fd(), &info) != 0 || !isKeptFile(info, *m_kept)) {
        forget();
        m_refusal = QStringLiteral("Список не повернуто: \"%1\" уже не той файл, який програма "
                                   "зберегла для повернення (його замінено або йому дано ще "
                                   "одне ім'я), і програма його не чіпає.")
                        .arg(QString::fromUtf8(m_path));
        return false;
    }
    if (::renameat(folderFd(), m_name.constData(), folderFd(), m_playlistName.constData()) != 0)
        throw EInOutError::fromErrno(QStringLiteral("Не вдалося повернути плейліст"), m_path,
                                     errno);
    // A record it got while it was the playlist before is about another list.
    ::fremovexattr(kept.fd(), recordAttribute);
    forget();
    reached(Step::Restored);
    m_playlist.syncFolder();
    return true;
}

// Only a regular file or a link there is the program's to remove; a link is
// removed itself, never what it points to.
void PlaylistUndo::drop()
{
    forget();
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
