/*
 * Turns the bytes of a playlist file into a ForeignPlaylist of absolute paths and counts of
 * skipped entries. ReadForeignPlaylist() loads the file within a size bound and hands its bytes,
 * with the normalised absolute path, to ParseForeignPlaylist(), which picks the .pls or m3u parser
 * by extension. Both parsers split lines with forEachLine() and send each entry through add(),
 * where resolve() either yields a path or names the reason for skipping. The parsers work on views
 * into the content, so that buffer has to stay alive and unchanged until parsing returns. Only
 * reading throws; a bad entry is counted and parsing goes on.
 */
#include "playlist/foreignplaylist.h"

#include "core/apperror.h"
#include "core/currentdirectory.h"
#include "core/filehandle.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr const char *kReadFailure = "Не вдалося прочитати плейліст";

[[noreturn]] void raise(const QByteArray &path, int errnum)
{
    throw EInOutError::fromErrno(QString::fromUtf8(kReadFailure), path, errnum);
}

[[noreturn]] void raiseWithReason(const QByteArray &path, const char *reason)
{
    throw EInOutError(QStringLiteral("%1 \"%2\": %3")
                          .arg(QString::fromUtf8(kReadFailure), QString::fromUtf8(path),
                               QString::fromUtf8(reason)));
}

bool endsWithCaseless(QByteArrayView text, QByteArrayView suffix)
{
    // The size test has to come first, since last() requires a length no greater than the view's.
    return text.size() >= suffix.size() &&
           text.last(suffix.size()).compare(suffix, Qt::CaseInsensitive) == 0;
}

bool isPls(QByteArrayView path)
{
    return endsWithCaseless(path, ".pls");
}

bool isBlank(QByteArrayView text)
{
    // True for an empty line as well, because all_of() holds for an empty range.
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; });
}

// A relative path is taken from the current folder, or from "/" when that cannot be told.
QByteArray currentDirectory()
{
    const QByteArray directory = CurrentDirectory();
    return directory.isEmpty() ? QByteArrayLiteral("/") : directory;
}

QByteArray absolute(const QByteArray &path)
{
    return path.startsWith('/') ? path : currentDirectory() + '/' + path;
}

// `path` (absolute) with "." and empty parts dropped and each ".." taking away the
// part before it; ".." at the root stays at the root.
QByteArray normalised(QByteArrayView path)
{
    // The parts are views into `path`; the result is joined into a new array, so a caller may
    // assign it back to the array it passed in. "/a/./b//../c" collects a and b, drops b at "..",
    // adds c and gives "/a/c".
    std::vector<QByteArrayView> parts;
    for (qsizetype from = 0; from <= path.size();) {
        qsizetype end = path.indexOf('/', from);
        if (end < 0)
            end = path.size();
        const QByteArrayView part = path.sliced(from, end - from);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.isEmpty() && part != ".") {
            parts.push_back(part);
        }
        from = end + 1;
    }
    QByteArray joined;
    joined.reserve(path.size());
    for (const QByteArrayView part : parts) {
        joined += '/';
        joined += part;
    }
    return joined.isEmpty() ? QByteArrayLiteral("/") : joined;
}

QByteArrayView folderOf(QByteArrayView path)
{
    // Keeps the final '/', so that resolve() can append a relative entry directly: "/m/list.m3u"
    // gives "/m/". Without a '/', lastIndexOf() gives -1 and the result is empty.
    return path.first(path.lastIndexOf('/') + 1);
}

// Where "scheme://" ends when `entry` starts with one (RFC 3986 scheme letters); 0 otherwise.
qsizetype schemeEnd(QByteArrayView entry)
{
    const qsizetype colon = entry.indexOf("://");
    // Rejects both a missing "://" (-1) and one at the very start (0). The cast matters for bytes
    // above 127: passing a negative char to isalpha() is undefined.
    if (colon <= 0 || !std::isalpha(static_cast<unsigned char>(entry[0])))
        return 0;
    const bool schemeLetters = std::all_of(entry.begin(), entry.begin() + colon, [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    });
    return schemeLetters ? colon + 3 : 0;
}

enum class EntryKind { Local, Remote, Playlist, LineBreak, TooLong };

struct Resolved {
    EntryKind kind = EntryKind::Local;
    QByteArray path;
};

// The local path a file:// URI names (the part after "file://"); empty for another host.
// '?' and '#' are kept as part of the name: a local file has no query or fragment, and
// a writer that left them unencoded meant the name.
QByteArray pathOfFileUri(QByteArrayView afterScheme)
{
    const qsizetype slash = afterScheme.indexOf('/');
    const QByteArrayView host = slash < 0 ? afterScheme : afterScheme.first(slash);
    if (slash < 0 || (!host.isEmpty() && host.compare("localhost", Qt::CaseInsensitive) != 0))
        return {};
    return QByteArray::fromPercentEncoding(afterScheme.sliced(slash).toByteArray());
}

Resolved resolve(QByteArrayView entry, QByteArrayView playlistFolder)
{
    Resolved resolved;
    if (const qsizetype end = schemeEnd(entry)) {
        if (entry.first(end).compare("file://", Qt::CaseInsensitive) == 0)
            resolved.path = pathOfFileUri(entry.sliced(end));
        // Reached with an empty path for any scheme other than file, and for a file URI that
        // pathOfFileUri() turned down.
        if (resolved.path.isEmpty())
            return {EntryKind::Remote, {}};
    } else if (entry.size() > 5 && entry.first(6).compare("file:/", Qt::CaseInsensitive) == 0) {
        resolved.path = QByteArray::fromPercentEncoding(entry.sliced(5).toByteArray());
    } else if (entry.startsWith('/')) {
        resolved.path = entry.toByteArray();
    } else {
        resolved.path = playlistFolder.toByteArray() + entry.toByteArray();
    }
    // Checked after percent-decoding, because "%0A" or "%00" only becomes a line break or NUL
    // there, and before normalising, so a ".." cannot hide a part that held one.
    if (resolved.path.contains('\n') || resolved.path.contains('\r') ||
        resolved.path.contains('\0'))
        return {EntryKind::LineBreak, {}};
    resolved.path = normalised(resolved.path);
    // Measured on the normalised path, so an entry that is long only through "." and ".." parts
    // still passes. This test precedes the playlist one: an overlong path ending in .m3u counts as
    // too long.
    if (resolved.path.size() > kMaxPathBytes)
        return {EntryKind::TooLong, {}};
    if (IsPlaylistFile(resolved.path))
        return {EntryKind::Playlist, {}};
    return resolved;
}

void add(ForeignPlaylist *playlist, QByteArrayView entry, QByteArrayView playlistFolder)
{
    Resolved resolved = resolve(entry, playlistFolder);
    switch (resolved.kind) {
    case EntryKind::Local:
        playlist->paths.append(std::move(resolved.path));
        break;
    case EntryKind::Remote:
        ++playlist->remoteEntries;
        break;
    case EntryKind::Playlist:
        ++playlist->playlistEntries;
        break;
    case EntryKind::LineBreak:
        ++playlist->lineBreakEntries;
        break;
    case EntryKind::TooLong:
        ++playlist->tooLongEntries;
        break;
    }
}

// Calls onLine(line) for every line of `content`; '\n', "\r\n" and '\r' end a line.
template <typename OnLine> void forEachLine(QByteArrayView content, OnLine onLine)
{
    // Left in place, the mark would hide the '#' of a first line "#EXTM3U" and turn that line into
    // an entry.
    if (content.startsWith("\xEF\xBB\xBF"))
        content = content.sliced(3);
    qsizetype from = 0;
    while (from < content.size()) {
        qsizetype end = from;
        while (end < content.size() && content[end] != '\n' && content[end] != '\r')
            ++end;
        onLine(content.sliced(from, end - from));
        // Steps over one byte, so "\r\n" ends two lines, the second of them empty: "a\r\nb" yields
        // "a", "" and "b". Callbacks must therefore put up with empty lines.
        from = end + 1;
    }
}

void parseM3u(QByteArrayView content, QByteArrayView folder, ForeignPlaylist *playlist)
{
    forEachLine(content, [&](QByteArrayView line) {
        // The line is passed on untrimmed, since spaces at either end may belong to the file name.
        if (!line.startsWith('#') && !isBlank(line))
            add(playlist, line, folder);
    });
}

struct PlsEntry {
    quint64 number;
    QByteArrayView value;
};

// N of a "FileN" key; none (0) for any other key.
quint64 plsFileNumber(QByteArrayView key)
{
    if (key.size() <= 4 || key.first(4).compare("file", Qt::CaseInsensitive) != 0)
        return 0;
    const QByteArrayView digits = key.sliced(4);
    // Checked before converting, as toULongLong() would also accept a sign. A number too large for
    // 64 bits clears `ok` and makes the key count as no file key.
    if (!std::all_of(digits.begin(), digits.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        return 0;
    bool ok = false;
    const quint64 number = digits.toULongLong(&ok);
    return ok ? number : 0;
}

void parsePls(QByteArrayView content, QByteArrayView folder, ForeignPlaylist *playlist)
{
    std::vector<PlsEntry> entries;
    // Keys ahead of the first section header are ignored, and each later header switches this on
    // or off again.
    bool inPlaylistSection = false;
    forEachLine(content, [&](QByteArrayView line) {
        line = line.trimmed();
        if (line.startsWith('[')) {
            inPlaylistSection = line.compare("[playlist]", Qt::CaseInsensitive) == 0;
            return;
        }
        const qsizetype equals = line.indexOf('=');
        if (!inPlaylistSection || equals < 0)
            return;
        const QByteArrayView value = line.sliced(equals + 1).trimmed();
        if (const quint64 number = plsFileNumber(line.first(equals).trimmed());
            number > 0 && !value.isEmpty())
            entries.push_back({number, value});
    });
    // Sorting by value puts File10 after File9, and stability keeps equal numbers in file order:
    // File2=b, File1=a, File2=c gives a, b, c.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const PlsEntry &a, const PlsEntry &b) { return a.number < b.number; });
    for (const PlsEntry &entry : entries)
        add(playlist, entry.value, folder);
}

QByteArray readWholeFile(const QByteArray &path)
{
    // O_NONBLOCK: a FIFO put in the playlist's place must not make open() wait.
    const FileHandle file = FileHandle::open(path, O_RDONLY | O_NONBLOCK);
    struct stat info;
    if (!file.isValid() || ::fstat(file.fd(), &info) != 0)
        raise(path, errno);
    if (S_ISDIR(info.st_mode))
        raise(path, EISDIR);
    if (!S_ISREG(info.st_mode))
        raiseWithReason(path, "це не звичайний файл");
    if (info.st_size > kForeignPlaylistMaxBytes)
        raiseWithReason(path, "файл більший за 64 МіБ");
    if (!file.setBlocking())
        raise(path, errno);
    // One byte more than the bound tells a file that has grown since fstat().
    QByteArray content(qsizetype(info.st_size) + 1, Qt::Uninitialized);
    qsizetype used = 0;
    while (used < content.size()) {
        // For a file of 100 bytes the buffer holds 101: one read may fill 100, and the next asks
        // for the last byte and gets 0, which marks the end.
        const ssize_t got = ::read(file.fd(), content.data() + used, size_t(content.size() - used));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            raise(path, errno);
        if (got == 0)
            break;
        used += got;
        if (used > kForeignPlaylistMaxBytes)
            raiseWithReason(path, "файл більший за 64 МіБ");
        // A full buffer means the end has not been seen yet, so it doubles. The cap of one byte
        // over the limit is enough, because filling that byte triggers the size error above.
        if (used == content.size())
            content.resize(std::min(content.size() * 2, kForeignPlaylistMaxBytes + 1));
    }
    content.truncate(used);
    return content;
}

} // namespace

bool IsPlaylistFile(QByteArrayView path)
{
    return endsWithCaseless(path, ".m3u") || endsWithCaseless(path, ".m3u8") || isPls(path);
}

ForeignPlaylist ReadForeignPlaylist(const QByteArray &path)
{
    const QByteArray content = readWholeFile(path);
    // The file was opened by `path` as given; the normalised form only supplies the extension and
    // the folder for relative entries.
    return ParseForeignPlaylist(content, normalised(absolute(path)));
}

ForeignPlaylist ParseForeignPlaylist(QByteArrayView content, QByteArrayView playlistPath)
{
    ForeignPlaylist playlist;
    const QByteArrayView folder = folderOf(playlistPath);
    if (isPls(playlistPath))
        parsePls(content, folder, &playlist);
    else
        parseM3u(content, folder, &playlist);
    return playlist;
}
