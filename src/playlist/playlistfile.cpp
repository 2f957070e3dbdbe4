#include "playlist/playlistfile.h"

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

namespace {

// The file the playlist at `path` stands for: the target of a link to a
// regular file, so that the link is kept and the target changes; `path`
// itself otherwise (a link to anything else is refused when it is used).
QByteArray followedLink(const QByteArray &path)
{
    struct stat link;
    struct stat target;
    if (::lstat(path.constData(), &link) != 0 || !S_ISLNK(link.st_mode) ||
        ::stat(path.constData(), &target) != 0 || !S_ISREG(target.st_mode))
        return path;
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.constData(), nullptr),
                                                           &std::free);
    return real ? QByteArray(real.get()) : path;
}

[[noreturn]] void raise(const char *what, const QByteArray &path, int errnum = errno)
{
    throw EInOutError::fromErrno(QString::fromUtf8(what), path, errnum);
}

// Refuses `path`, of file type `type`, where a regular file is needed.
[[noreturn]] void raiseNotRegular(const char *what, const QByteArray &path, mode_t type)
{
    if (S_ISDIR(type))
        raise(what, path, EISDIR);
    throw EInOutError(QStringLiteral("%1 \"%2\": це не звичайний файл")
                          .arg(QString::fromUtf8(what), QString::fromUtf8(path)));
}

// Opens `path`, which must be a regular file or a link to one. Anything else
// (a FIFO, a device, a socket) is refused before it is opened, and again
// after: O_NONBLOCK keeps open() from waiting for the other end of a FIFO put
// there in between. The handle is blocking again when it is returned.
// `path` is reached as `name` in the folder open as `dirFd` (see FolderEntry).
FileHandle openRegularFile(int dirFd, const QByteArray &name, const QByteArray &path, int flags,
                           const char *what)
{
    struct stat info;
    if (::fstatat(dirFd, name.constData(), &info, 0) == 0 && !S_ISREG(info.st_mode))
        raiseNotRegular(what, path, info.st_mode);
    FileHandle file = FileHandle::openAt(dirFd, name, flags | O_NONBLOCK);
    if (!file.isValid() || ::fstat(file.fd(), &info) != 0)
        raise(what, path);
    if (!S_ISREG(info.st_mode))
        raiseNotRegular(what, path, info.st_mode);
    if (!file.setBlocking())
        raise(what, path);
    return file;
}

// The state of the open file `file`; an invalid signature when fstat() fails.
FileSignature signatureOf(const FileHandle &file)
{
    struct stat info;
    return ::fstat(file.fd(), &info) == 0 ? FileSignature::of(info) : FileSignature{};
}

QByteArrayView withoutLineEnd(QByteArrayView line)
{
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

// Reads up to `size` bytes at `offset`; the count read, or -1 with errno set.
qsizetype readAt(int fd, char *data, qsizetype size, qint64 offset)
{
    qsizetype used = 0;
    while (used < size) {
        const ssize_t got = ::pread(fd, data + used, size_t(size - used), offset + used);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        used += got;
    }
    return used;
}

// Where the file an interrupted append left behind is cut back to: just past
// its last '\n' at or after the byte before the append's start (the start
// itself when the append began the file). The cut never goes below the
// start. None when the file ends in a whole line, when `record` is not about
// this file as it is, or when the file cannot be read.
std::optional<qint64> tornAppendCut(int fd, const AppendRecord &record, const struct stat &info)
{
    if (!record.guards(info))
        return std::nullopt;
    const qint64 from = std::max<qint64>(record.start - 1, 0);
    std::vector<char> chunk(size_t(1) << 16);
    for (qint64 end = info.st_size; end > from;) {
        const qint64 begin = std::max(from, end - qint64(chunk.size()));
        const auto length = qsizetype(end - begin);
        if (readAt(fd, chunk.data(), length, begin) != length)
            return std::nullopt;
        if (end == info.st_size && chunk[size_t(length) - 1] == '\n')
            return std::nullopt; // every line of the append is whole
        if (const void *lineEnd = ::memrchr(chunk.data(), '\n', size_t(length)))
            return begin + (static_cast<const char *>(lineEnd) - chunk.data()) + 1;
        end = begin;
    }
    // No line end after the start: only the beginning of the file is one.
    return record.start == 0 ? std::optional<qint64>(0) : std::nullopt;
}

[[noreturn]] void raiseChangedOutside(const char *what, const QByteArray &path)
{
    throw EInOutError(
        QStringLiteral("%1 \"%2\": інша програма змінила його, відколи його прочитано")
            .arg(QString::fromUtf8(what), QString::fromUtf8(path)));
}

} // namespace

PlaylistFile::PlaylistFile(const QByteArray &directory)
    : m_path(followedLink(JoinPath(directory, fileName))), m_directory(ParentFolder(m_path)),
      m_folder(FileHandle::open(m_directory, O_RDONLY | O_DIRECTORY)),
      m_tempPath(JoinPath(m_directory, tempFileName)), m_appendMark(m_directory)
{}

int PlaylistFile::folderFd() const
{
    return m_folder.isValid() ? m_folder.fd() : AT_FDCWD;
}

QByteArray PlaylistFile::inFolder(const QByteArray &path) const
{
    return m_folder.isValid() ? path.sliced(path.lastIndexOf('/') + 1) : path;
}

bool PlaylistFile::isFolderInPlace() const
{
    if (!m_folder.isValid())
        return true; // a folder that could not be opened fails every operation by itself
    struct stat held;
    struct stat now;
    return ::fstat(m_folder.fd(), &held) == 0 && ::stat(m_directory.constData(), &now) == 0 &&
           held.st_dev == now.st_dev && held.st_ino == now.st_ino;
}

// Paths are used for every step, so a folder moved away would have the
// playlist of whatever folder took its name read and written.
void PlaylistFile::requireFolderInPlace(const char *what) const
{
    if (!isFolderInPlace())
        throw EInOutError(QStringLiteral("%1 \"%2\": теку \"%3\" переміщено або замінено іншою, "
                                         "відколи її відкрито; програма не чіпає того, що тепер "
                                         "лежить на її місці. Запустіть програму знову.")
                              .arg(QString::fromUtf8(what), QString::fromUtf8(m_path),
                                   QString::fromUtf8(m_directory)));
}

PlaylistFile::Loaded PlaylistFile::load()
{
    return load(Lookup{});
}

PlaylistFile::Loaded PlaylistFile::load(const Lookup &lookup)
{
    requireFolderInPlace("Не вдалося відкрити плейліст");
    m_lineStarts.assign(1, 0);
    Loaded loaded;
    struct stat info;
    const bool exists = ::stat(m_path.constData(), &info) == 0;
    if (!exists && errno == ENOENT) {
        createEmpty();
        loaded.created = true;
        return loaded;
    }
    // Even a file that turns out unusable is remembered: as long as it stays
    // as it is, it is not read again before every operation.
    m_signature = exists ? FileSignature::of(info) : FileSignature{};
    // Opened first, so that what is not a regular file is refused before anything touches it.
    const FileHandle file = openForReading();
    cutInterruptedAppend();
    remember(file);
    indexLines(file, lookup, &loaded);
    return loaded;
}

void PlaylistFile::createEmpty()
{
    FileHandle created = FileHandle::open(m_path, O_WRONLY | O_CREAT | O_EXCL);
    if (!created.isValid())
        raise("Не вдалося створити плейліст", m_path);
    remember(created);
    if (!created.close())
        raise("Не вдалося закрити плейліст", m_path);
}

bool PlaylistFile::isUnchanged() const
{
    // While a removal is written, the file that replaces the playlist is this object's own.
    if (isRemoving())
        return true;
    struct stat info;
    const FileSignature now =
        ::stat(m_path.constData(), &info) == 0 ? FileSignature::of(info) : FileSignature{};
    return now == m_signature;
}

FileHandle PlaylistFile::openForReading() const
{
    requireFolderInPlace("Не вдалося відкрити плейліст");
    return openRegularFile(folderFd(), inFolder(m_path), m_path, O_RDONLY,
                           "Не вдалося відкрити плейліст");
}

// The line offsets are those of the file as it was last loaded or written:
// in a file changed since, they would cut lines apart.
void PlaylistFile::requireUnchanged(const FileHandle &file, const char *what) const
{
    if (signatureOf(file) != m_signature)
        raiseChangedOutside(what, m_path);
}

void PlaylistFile::remember(const FileHandle &file)
{
    m_signature = signatureOf(file);
}

// Reads the file in chunks and calls onLine(line, offset just past it) for
// every line, its '\n' left out. Streaming keeps a large playlist from
// costing a buffer of its own size.
template <typename OnLine>
void PlaylistFile::forEachLine(const FileHandle &file, OnLine onLine) const
{
    std::vector<char> buffer(size_t(1) << 18);
    size_t begin = 0;
    size_t end = 0;
    qint64 offset = 0;
    for (;;) {
        if (end == buffer.size()) {
            if (begin > 0) {
                std::memmove(buffer.data(), buffer.data() + begin, end - begin);
                end -= begin;
                begin = 0;
            } else {
                buffer.resize(buffer.size() * 2); // a line longer than the buffer
            }
        }
        const ssize_t got = ::read(file.fd(), buffer.data() + end, buffer.size() - end);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            raise("Не вдалося прочитати плейліст", m_path);
        if (got == 0)
            break;
        end += size_t(got);
        while (const void *lineEnd = std::memchr(buffer.data() + begin, '\n', end - begin)) {
            const size_t length =
                size_t(static_cast<const char *>(lineEnd) - buffer.data()) - begin;
            offset += qint64(length) + 1;
            onLine(QByteArrayView(buffer.data() + begin, qsizetype(length)), offset);
            begin += length + 1;
        }
    }
    if (begin < end) {
        offset += qint64(end - begin);
        onLine(QByteArrayView(buffer.data() + begin, qsizetype(end - begin)), offset);
    }
}

void PlaylistFile::indexLines(const FileHandle &file, const Lookup &lookup, Loaded *loaded)
{
    m_lineStarts.assign(1, 0);
    // Lines of a music collection are rarely shorter than this; reserving
    // spares most of the regrowth on a large file.
    struct stat info;
    if (::fstat(file.fd(), &info) == 0) {
        const qsizetype likelyLines = qsizetype(info.st_size / 48) + 16;
        m_lineStarts.reserve(size_t(likelyLines));
        loaded->names.reserve(likelyLines, qsizetype(info.st_size / 2));
    }
    const auto distance = [&](qsizetype line) { return std::abs(line - lookup.nearLine); };
    forEachLine(file, [&](QByteArrayView line, qint64 next) {
        const QByteArrayView entry = withoutLineEnd(line);
        const qsizetype number = lineCount();
        if (lookup.nearLine >= 0 && entry == lookup.path &&
            (loaded->foundLine < 0 || distance(number) < distance(loaded->foundLine)))
            loaded->foundLine = number;
        loaded->names.append(RowName(entry));
        m_lineStarts.push_back(next);
    });
}

QByteArray PlaylistFile::readEntry(qsizetype index) const
{
    if (lineCount() == 0)
        return {};
    index = std::clamp<qsizetype>(index, 0, lineCount() - 1);
    const qint64 start = m_lineStarts[size_t(index)];
    QByteArray line(qsizetype(m_lineStarts[size_t(index) + 1] - start), Qt::Uninitialized);

    // While a removal is written, the rows still show the file as it was.
    FileHandle opened;
    if (!isRemoving()) {
        opened = openForReading();
        requireUnchanged(opened, "Не вдалося прочитати плейліст");
    }
    const FileHandle &file = isRemoving() ? m_removing : opened;
    const qsizetype used = readAt(file.fd(), line.data(), line.size(), start);
    if (used < 0)
        raise("Не вдалося прочитати плейліст", m_path);
    line.truncate(used);
    return withoutLineEnd(line).toByteArray();
}

QList<QByteArray> PlaylistFile::readAllEntries() const
{
    const FileHandle file = openForReading();
    requireUnchanged(file, "Не вдалося прочитати плейліст");
    QList<QByteArray> entries;
    entries.reserve(lineCount());
    forEachLine(file, [&](QByteArrayView line, qint64) {
        entries.append(withoutLineEnd(line).toByteArray());
    });
    return entries;
}

void PlaylistFile::removeEntry(qsizetype index)
{
    beginRemoval();
    try {
        finishRemoval(writeWithout(index));
    } catch (...) {
        abandonRemoval();
        throw;
    }
}

void PlaylistFile::beginRemoval()
{
    FileHandle file = openForReading();
    requireUnchanged(file, "Не вдалося видалити запис із плейліста");
    m_removing = std::move(file);
}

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
    replacement.lineStarts.reserve(size_t(room) + 1);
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
            forEachLine(m_removing, [&](QByteArrayView line, qint64) {
                if (number++ != index)
                    put(withoutLineEnd(line));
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
            forEachLine(m_removing, [&](QByteArrayView line, qint64 next) {
                const QByteArrayView entry = withoutLineEnd(line);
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
    forEachLine(file, [&](QByteArrayView line, qint64 next) {
        if (cancelled || (cancel && cancel->load(std::memory_order_relaxed))) {
            cancelled = true;
            return;
        }
        onEntry(number++, start, withoutLineEnd(line));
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
    DisposeInBackground(std::exchange(m_lineStarts, std::vector<qint64>{0}));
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
    syncDirectory(m_directory);
}

// The permission bits of the playlist that a replacement takes over; none when
// there is no playlist. Anything but a regular file there is refused: a
// rename would put the new playlist in place of a FIFO or a device.
std::optional<mode_t> PlaylistFile::permissionsToKeep() const
{
    struct stat old;
    if (::stat(m_path.constData(), &old) != 0) {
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
    struct stat info;
    if (::lstat(m_tempPath.constData(), &info) != 0) {
        if (errno == ENOENT)
            return;
        raise("Не вдалося створити тимчасовий плейліст", m_tempPath);
    }
    if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode))
        raiseNotRegular("Не вдалося створити тимчасовий плейліст", m_tempPath, info.st_mode);
    if (::unlink(m_tempPath.constData()) != 0 && errno != ENOENT)
        raise("Не вдалося видалити залишений тимчасовий плейліст", m_tempPath);
}

void PlaylistFile::append(const QList<QByteArray> &paths)
{
    if (paths.isEmpty())
        return;
    requireFolderInPlace("Не вдалося дописати до плейліста");
    // Appending needs the file that was loaded: one that has gone missing is not recreated.
    FileHandle file = openRegularFile(folderFd(), inFolder(m_path), m_path, O_RDWR | O_APPEND,
                                      "Не вдалося відкрити плейліст для дописування");
    requireUnchanged(file, "Не вдалося дописати до плейліста");
    struct stat info;
    if (::fstat(file.fd(), &info) != 0)
        raise("Не вдалося дописати до плейліста", m_path);
    const qint64 oldSize = info.st_size;

    // A last line without its end would otherwise run into the first new one.
    char lastByte = '\n';
    if (oldSize > 0 && ::pread(file.fd(), &lastByte, 1, oldSize - 1) != 1)
        lastByte = '\n';
    QByteArray lines;
    if (lastByte != '\n')
        lines += '\n';
    for (const QByteArray &path : paths) {
        lines += path;
        lines += '\n';
    }

    // A kill in the middle of write() can leave the file ending inside a line:
    // the mark lets the next load cut that torn end off. Where there is no
    // room left even for the mark, the append goes on without it rather than
    // fail an import for the sake of a kill at this very moment.
    m_appendMark.set(file.fd(), {info.st_dev, info.st_ino, oldSize, oldSize + lines.size()});

    // On a failure the file keeps the whole lines that reached it and loses
    // any torn end, so every line in it is complete.
    qsizetype written = 0;
    const auto fail = [&](const char *what) {
        const int errnum = errno;
        const qsizetype whole = written > 0 ? lines.lastIndexOf('\n', written - 1) + 1 : 0;
        if (::ftruncate(file.fd(), oldSize + whole) == 0) {
            indexAppended(QByteArrayView(lines).first(whole), oldSize);
            remember(file);
            m_appendMark.clear(file.fd());
        }
        raise(what, m_path, errnum);
    };
    if (!writeAll(file.fd(), lines.constData(), lines.size(), &written))
        fail("Не вдалося дописати до плейліста");
    if (::fdatasync(file.fd()) != 0)
        fail("Не вдалося записати на диск плейліст");
    indexAppended(lines, oldSize);
    remember(file);
    m_appendMark.clear(file.fd());
    if (!file.close())
        raise("Не вдалося закрити плейліст", m_path);
}

// Adds the lines of `appended`, written at offset `at`, to the line index.
void PlaylistFile::indexAppended(QByteArrayView appended, qint64 at)
{
    qsizetype from = 0;
    if (appended.startsWith('\n')) // the end given to a last line that had none
        from = 1;
    if (!appended.isEmpty())
        m_lineStarts.back() = at + from;
    for (qsizetype end; (end = appended.indexOf('\n', from)) >= 0; from = end + 1)
        m_lineStarts.push_back(at + end + 1);
}

// An append that never finished (the program was killed in the middle of it)
// may have left part of a line at the end: cut the file back to the last
// whole line that append wrote. Every mark is removed, whether it fits the
// file or not.
void PlaylistFile::cutInterruptedAppend()
{
    // Opened for writing only when there is a mark: an open for writing is
    // an event of its own to programs that watch the file.
    if (!m_appendMark.anyLeft(m_path))
        return;
    const FileHandle file = FileHandle::open(m_path, O_RDWR | O_NONBLOCK);
    struct stat info;
    if (!file.isValid() || ::fstat(file.fd(), &info) != 0 || !S_ISREG(info.st_mode))
        return; // loading goes on, and reports what stops it
    for (const AppendRecord &record : m_appendMark.take(file.fd())) {
        const std::optional<qint64> cut = tornAppendCut(file.fd(), record, info);
        if (cut && ::ftruncate(file.fd(), *cut) == 0) {
            ::fdatasync(file.fd());
            ::fstat(file.fd(), &info);
        }
    }
}
