#include "playlist/playlistfile.h"

#include "playlist/playlistfileio.h"

#include "core/apperror.h"
#include "core/disposal.h"
#include "core/filehandle.h"
#include "core/joinpath.h"
#include "core/pagesahead.h"
#include "core/syncdirectory.h"
#include "playlist/pathlimit.h"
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
#include <utility>

namespace {

using namespace PlaylistFileIo;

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
      m_tempPath(JoinPath(m_directory, tempFileName)), m_appendMark(m_directory, folderFd())
{}

int PlaylistFile::folderFd() const
{
    return m_folder.isValid() ? m_folder.fd() : AT_FDCWD;
}

QByteArray PlaylistFile::inFolder(const QByteArray &path) const
{
    return m_folder.isValid() ? path.sliced(path.lastIndexOf('/') + 1) : path;
}

void PlaylistFile::syncFolder() const
{
    if (m_folder.isValid())
        ::fsync(m_folder.fd());
    else
        syncDirectory(m_directory);
}

bool PlaylistFile::isFolderInPlace() const
{
    if (!m_folder.isValid())
        return true; // a folder that could not be opened fails every operation by itself
    struct stat held;
    struct stat now;
    const bool inPlace = ::fstat(m_folder.fd(), &held) == 0 &&
                         ::stat(m_directory.constData(), &now) == 0 && held.st_dev == now.st_dev &&
                         held.st_ino == now.st_ino;
    if (inPlace && m_folderCheckHook)
        m_folderCheckHook();
    return inPlace;
}

// A folder moved away would have the playlist of whatever folder took its
// name read and written by the steps that name a path (followed links, the
// folder's own sync), and nothing is left to write in the held one.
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
    return load(QList<Lookup>{});
}

PlaylistFile::Loaded PlaylistFile::load(const Lookup &lookup)
{
    return load(QList<Lookup>{lookup});
}

PlaylistFile::Loaded PlaylistFile::load(const QList<Lookup> &lookups)
{
    bool created = false;
    const FileHandle file = openToLoad(&created);
    if (created) {
        Loaded loaded;
        loaded.foundLines = QList<qsizetype>(lookups.size(), -1);
        loaded.created = true;
        return loaded;
    }
    return adoptLines(readLines(file, lookups));
}

FileHandle PlaylistFile::openToLoad(bool *created)
{
    requireFolderInPlace("Не вдалося відкрити плейліст");
    *created = false;
    struct stat info;
    const bool exists = ::fstatat(folderFd(), inFolder(m_path).constData(), &info, 0) == 0;
    if (!exists && errno == ENOENT) {
        DisposeInBackground(std::exchange(m_lineStarts, OffsetList{0}));
        createEmpty();
        *created = true;
        return {};
    }
    try {
        // Opened first, so that what is not a regular file is refused before anything touches it.
        FileHandle file = openForReading();
        cutInterruptedAppend(file);
        return file;
    } catch (...) {
        // Even a file that turns out unusable is remembered: as long as it
        // stays as it is, it is not read again before every operation.
        DisposeInBackground(std::exchange(m_lineStarts, OffsetList{0}));
        m_signature = exists ? FileSignature::of(info) : FileSignature{};
        throw;
    }
}

PlaylistFile::Lines PlaylistFile::readLines(const FileHandle &file, const QList<Lookup> &lookups,
                                            const std::atomic<bool> *cancel) const
{
    Lines lines;
    lines.signature = signatureOf(file);
    lines.foundLines = QList<qsizetype>(lookups.size(), -1);
    indexLines(file, lookups, &lines, cancel);
    return lines;
}

PlaylistFile::Loaded PlaylistFile::adoptLines(Lines &&lines)
{
    // The old index (two bytes a line) is freed here: freed on a thread of its
    // own, it would hold the address space's lock against the next load's growth.
    m_lineStarts = std::move(lines.lineStarts);
    m_signature = lines.signature;
    Loaded loaded;
    loaded.names = std::move(lines.names);
    loaded.foundLines = std::move(lines.foundLines);
    if (!loaded.foundLines.isEmpty())
        loaded.foundLine = loaded.foundLines.front();
    return loaded;
}

void PlaylistFile::createEmpty()
{
    FileHandle created =
        FileHandle::openAt(folderFd(), inFolder(m_path), O_WRONLY | O_CREAT | O_EXCL);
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
    const FileSignature now = ::fstatat(folderFd(), inFolder(m_path).constData(), &info, 0) == 0
                                  ? FileSignature::of(info)
                                  : FileSignature{};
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

void PlaylistFile::indexLines(const FileHandle &file, const QList<Lookup> &lookups, Lines *lines,
                              const std::atomic<bool> *cancel) const
{
    // Lines of a music collection are rarely shorter than this; reserving
    // spares most of the regrowth on a large file.
    struct stat info;
    if (::fstat(file.fd(), &info) == 0) {
        const qsizetype likelyLines = qsizetype(info.st_size / 48) + 16;
        lines->lineStarts.reserve(likelyLines);
        lines->names.reserve(likelyLines, qsizetype(info.st_size / 2));
    }
    NameList &names = lines->names;
    const char *const namesBuffer = names.bytes();
    std::optional<PagesAhead> ahead;
    ahead.emplace(namesBuffer, size_t(names.byteCapacity()));
    forEachEntry(file, [&](QByteArrayView entry, qint64 next) {
        const qsizetype number = lines->lineStarts.size() - 1;
        if (cancel && number % 65536 == 0 && cancel->load(std::memory_order_relaxed))
            raise("Не вдалося прочитати плейліст", m_path, ECANCELED);
        for (qsizetype i = 0; i < lookups.size(); ++i) {
            const Lookup &lookup = lookups[i];
            qsizetype &found = lines->foundLines[i];
            if (lookup.nearLine >= 0 && entry == lookup.path &&
                (found < 0 ||
                 std::abs(number - lookup.nearLine) < std::abs(found - lookup.nearLine)))
                found = number;
        }
        const QByteArrayView name = RowName(entry);
        // A buffer that has to grow moves: nothing more is made ready for it.
        if (ahead && names.byteSize() + name.size() > names.byteCapacity())
            ahead.reset();
        names.append(name);
        if (ahead)
            ahead->reached(size_t(names.byteSize()));
        lines->lineStarts.push_back(next);
    });
    if (ahead && names.bytes() == namesBuffer)
        ahead->finish();
}

QByteArray PlaylistFile::readEntry(qsizetype index) const
{
    if (lineCount() == 0)
        return {};
    index = std::clamp<qsizetype>(index, 0, lineCount() - 1);
    const qint64 start = m_lineStarts[index];
    // A line too long to be a path is read as far as a load reads it: what
    // ends without its '\n' is cut to kLongestLineKept bytes.
    const qint64 length = m_lineStarts[index + 1] - start;
    QByteArray line(qsizetype(std::min<qint64>(length, kLongestLineKept + 1)), Qt::Uninitialized);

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
    if (!line.endsWith('\n'))
        line.truncate(std::min(line.size(), kLongestLineKept));
    return withoutLineEnd(line).toByteArray();
}

QList<QByteArray> PlaylistFile::readAllEntries() const
{
    const FileHandle file = openForReading();
    requireUnchanged(file, "Не вдалося прочитати плейліст");
    QList<QByteArray> entries;
    entries.reserve(lineCount());
    forEachEntry(file, [&](QByteArrayView entry, qint64) { entries.append(entry.toByteArray()); });
    return entries;
}

NameList PlaylistFile::readAllEntriesPacked() const
{
    const FileHandle file = openForReading();
    requireUnchanged(file, "Не вдалося прочитати плейліст");
    NameList entries;
    // Room for every entry's bytes, so that the buffer never moves: the file's
    // length, or less where lines are cut (a sparse file of one endless line
    // must not reserve its gigabytes).
    const qint64 bytes =
        std::min<qint64>(m_lineStarts.back(), qint64(lineCount()) * kLongestLineKept);
    entries.reserve(lineCount(), qsizetype(bytes));
    forEachEntry(file, [&](QByteArrayView entry, qint64) { entries.append(entry); });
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

void PlaylistFile::append(const QList<QByteArray> &paths)
{
    const Unflushed unflushed = appendUnflushed(paths);
    if (!unflushed.file.isValid())
        return;
    int flushed;
    do {
        flushed = ::fdatasync(unflushed.file.fd());
    } while (flushed != 0 && errno == EINTR);
    const int errnum = errno;
    appendFlushed(unflushed.number);
    if (flushed != 0)
        raise("Не вдалося записати на диск плейліст", m_path, errnum);
}

PlaylistFile::Unflushed PlaylistFile::appendUnflushed(const QList<QByteArray> &paths)
{
    if (paths.isEmpty())
        return {};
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
    // fail an import for the sake of a kill at this very moment. It replaces
    // the record of an earlier append still on its way to the disk: that one
    // was written whole.
    m_appendMark.set(file.fd(), {info.st_dev, info.st_ino, oldSize, oldSize + lines.size()});
    const quint64 number = ++m_appendNumber;

    // On a failure the file keeps the whole lines that reached it and loses
    // any torn end, so every line in it is complete.
    qsizetype written = 0;
    if (!writeAll(file.fd(), lines.constData(), lines.size(), &written)) {
        const int errnum = errno;
        const qsizetype whole = written > 0 ? lines.lastIndexOf('\n', written - 1) + 1 : 0;
        if (::ftruncate(file.fd(), oldSize + whole) == 0) {
            indexAppended(QByteArrayView(lines).first(whole), oldSize);
            remember(file);
            m_appendMark.clear(file.fd());
            m_appended = {};
        }
        raise("Не вдалося дописати до плейліста", m_path, errnum);
    }
    indexAppended(lines, oldSize);
    remember(file);
    m_appended = std::move(file);
    FileHandle toFlush(::fcntl(m_appended.fd(), F_DUPFD_CLOEXEC, 0));
    if (toFlush.isValid())
        return {std::move(toFlush), number};
    // No descriptor left to hand over: the lines are flushed here.
    const bool flushed = ::fdatasync(m_appended.fd()) == 0;
    const int errnum = errno;
    appendFlushed(number);
    if (!flushed)
        raise("Не вдалося записати на диск плейліст", m_path, errnum);
    return {};
}

void PlaylistFile::appendFlushed(quint64 number)
{
    if (number != m_appendNumber || !m_appended.isValid())
        return;
    m_appendMark.clear(m_appended.fd());
    m_appended = {};
}

// Adds the lines of `appended`, written at offset `at`, to the line index.
void PlaylistFile::indexAppended(QByteArrayView appended, qint64 at)
{
    qsizetype from = 0;
    if (appended.startsWith('\n')) // the end given to a last line that had none
        from = 1;
    if (!appended.isEmpty()) {
        m_lineStarts.pop_back();
        m_lineStarts.push_back(at + from);
    }
    for (qsizetype end; (end = appended.indexOf('\n', from)) >= 0; from = end + 1)
        m_lineStarts.push_back(at + end + 1);
}

// An append that never finished (the program was killed in the middle of it)
// may have left part of a line at the end: cut the file back to the last
// whole line that append wrote. Every mark is removed, whether it fits the
// file or not.
void PlaylistFile::cutInterruptedAppend(const FileHandle &reading)
{
    // Opened for writing only when there is a mark: an open for writing is
    // an event of its own to programs that watch the file.
    if (!m_appendMark.anyLeft(reading.fd()))
        return;
    const FileHandle file =
        FileHandle::openAt(folderFd(), inFolder(m_path), O_RDWR | O_NONBLOCK | O_NOFOLLOW);
    struct stat info;
    struct stat loaded;
    if (!file.isValid() || ::fstat(file.fd(), &info) != 0 || !S_ISREG(info.st_mode) ||
        ::fstat(reading.fd(), &loaded) != 0 || info.st_dev != loaded.st_dev ||
        info.st_ino != loaded.st_ino)
        return; // loading goes on, and reports what stops it
    for (const AppendRecord &record : m_appendMark.take(file.fd())) {
        const std::optional<qint64> cut = tornAppendCut(file.fd(), record, info);
        if (cut && ::ftruncate(file.fd(), *cut) == 0) {
            ::fdatasync(file.fd());
            ::fstat(file.fd(), &info);
        }
    }
}
