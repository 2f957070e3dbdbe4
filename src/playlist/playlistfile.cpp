#include "playlist/playlistfile.h"

#include "app/apperror.h"
#include "playlist/filehandle.h"
#include "playlist/rowtext.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray joinPath(const QByteArray &directory, const char *name)
{
    QByteArray path = directory;
    if (!path.endsWith('/'))
        path += '/';
    return path + name;
}

[[noreturn]] void raise(const char *what, const QByteArray &path, int errnum = errno)
{
    throw EInOutError::fromErrno(QString::fromUtf8(what), path, errnum);
}

QByteArrayView withoutLineEnd(QByteArrayView line)
{
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

// Makes a rename in `directory` survive a crash of the system.
void syncDirectory(const QByteArray &directory)
{
    FileHandle dir = FileHandle::open(directory, O_RDONLY | O_DIRECTORY);
    if (dir.isValid())
        ::fsync(dir.fd());
}

} // namespace

PlaylistFile::PlaylistFile(const QByteArray &directory)
    : m_directory(directory), m_path(joinPath(directory, fileName)),
      m_tempPath(joinPath(directory, tempFileName))
{}

PlaylistFile::Loaded PlaylistFile::load()
{
    m_lineStarts.assign(1, 0);
    Loaded loaded;
    struct stat info;
    if (::stat(m_path.constData(), &info) != 0 && errno == ENOENT) {
        FileHandle created = FileHandle::open(m_path, O_WRONLY | O_CREAT | O_EXCL);
        if (!created.isValid())
            raise("Cannot create the playlist", m_path);
        if (!created.close())
            raise("Cannot close the playlist", m_path);
        loaded.created = true;
        return loaded;
    }
    indexLines(readAll(), &loaded.names);
    return loaded;
}

QByteArray PlaylistFile::readAll() const
{
    FileHandle file = FileHandle::open(m_path, O_RDONLY);
    if (!file.isValid())
        raise("Cannot open the playlist", m_path);
    struct stat info;
    if (::fstat(file.fd(), &info) != 0)
        raise("Cannot read the playlist", m_path);
    if (S_ISDIR(info.st_mode))
        raise("Cannot read the playlist", m_path, EISDIR);

    QByteArray content;
    content.resize(qsizetype(info.st_size) + 1);
    qsizetype used = 0;
    for (;;) {
        if (used == content.size())
            content.resize(content.size() * 2);
        const ssize_t got = ::read(file.fd(), content.data() + used, size_t(content.size() - used));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            raise("Cannot read the playlist", m_path);
        }
        if (got == 0)
            break;
        used += got;
    }
    content.truncate(used);
    return content;
}

void PlaylistFile::indexLines(const QByteArray &content, NameList *names)
{
    m_lineStarts.assign(1, 0);
    const char *const begin = content.constData();
    const char *const end = begin + content.size();
    for (const char *line = begin; line < end;) {
        const char *lineEnd =
            static_cast<const char *>(std::memchr(line, '\n', size_t(end - line)));
        const char *next = lineEnd ? lineEnd + 1 : end;
        if (names)
            names->append(RowName(withoutLineEnd(QByteArrayView(line, next - line))));
        m_lineStarts.push_back(next - begin);
        line = next;
    }
}

QByteArray PlaylistFile::readEntry(qsizetype index) const
{
    if (lineCount() == 0)
        return {};
    index = std::clamp<qsizetype>(index, 0, lineCount() - 1);
    const qint64 start = m_lineStarts[size_t(index)];
    QByteArray line(qsizetype(m_lineStarts[size_t(index) + 1] - start), Qt::Uninitialized);

    FileHandle file = FileHandle::open(m_path, O_RDONLY);
    if (!file.isValid())
        raise("Cannot open the playlist", m_path);
    qsizetype used = 0;
    while (used < line.size()) {
        const ssize_t got =
            ::pread(file.fd(), line.data() + used, size_t(line.size() - used), start + used);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            raise("Cannot read the playlist", m_path);
        if (got == 0)
            break;
        used += got;
    }
    line.truncate(used);
    return withoutLineEnd(line).toByteArray();
}

void PlaylistFile::removeEntry(qsizetype index)
{
    const QByteArray content = readAll();
    QByteArray kept;
    kept.reserve(content.size() + 1);
    qsizetype number = 0;
    for (qsizetype at = 0; at < content.size(); ++number) {
        qsizetype lineEnd = content.indexOf('\n', at);
        if (lineEnd < 0)
            lineEnd = content.size();
        if (number != index) {
            kept += withoutLineEnd(QByteArrayView(content).sliced(at, lineEnd - at));
            kept += '\n';
        }
        at = lineEnd + 1;
    }
    replaceWith(kept);
    indexLines(kept, nullptr);
}

void PlaylistFile::clear()
{
    replaceWith({});
    m_lineStarts.assign(1, 0);
}

// Writes the new content beside the playlist, flushes it to the disk and
// renames it over the old file in one step: at any moment the playlist is
// either the old file or the complete new one.
void PlaylistFile::replaceWith(const QByteArray &content)
{
    FileHandle temp = FileHandle::open(m_tempPath, O_WRONLY | O_CREAT | O_TRUNC);
    if (!temp.isValid())
        raise("Cannot create the temporary playlist", m_tempPath);
    const auto fail = [&](const char *what, const QByteArray &path) {
        const int errnum = errno;
        temp.close();
        ::unlink(m_tempPath.constData());
        raise(what, path, errnum);
    };

    struct stat old;
    if (::stat(m_path.constData(), &old) == 0 && S_ISREG(old.st_mode))
        ::fchmod(temp.fd(), old.st_mode & 07777);
    if (!writeAll(temp.fd(), content.constData(), content.size()))
        fail("Cannot write the temporary playlist", m_tempPath);
    if (::fsync(temp.fd()) != 0)
        fail("Cannot flush the temporary playlist", m_tempPath);
    if (!temp.close())
        fail("Cannot close the temporary playlist", m_tempPath);
    if (::rename(m_tempPath.constData(), m_path.constData()) != 0)
        fail("Cannot replace the playlist", m_path);
    syncDirectory(m_directory);
}

void PlaylistFile::append(const QList<QByteArray> &paths)
{
    if (paths.isEmpty())
        return;
    // Appending needs the file that was loaded: one that has gone missing is not recreated.
    FileHandle file = FileHandle::open(m_path, O_RDWR | O_APPEND);
    if (!file.isValid())
        raise("Cannot open the playlist for appending", m_path);
    struct stat info;
    if (::fstat(file.fd(), &info) != 0)
        raise("Cannot append to the playlist", m_path);
    const qint64 oldSize = info.st_size;

    // A last line without its end would otherwise run into the first new one.
    char lastByte = '\n';
    if (oldSize > 0 && ::pread(file.fd(), &lastByte, 1, oldSize - 1) != 1)
        lastByte = '\n';
    QByteArray lines;
    if (lastByte != '\n')
        lines += '\n';
    const qint64 firstStart = oldSize + lines.size();
    for (const QByteArray &path : paths) {
        lines += path;
        lines += '\n';
    }

    const auto fail = [&](const char *what) {
        const int errnum = errno;
        if (::ftruncate(file.fd(), oldSize) != 0) {
            // Nothing more can be done; the error below says what went wrong first.
        }
        raise(what, m_path, errnum);
    };
    if (!writeAll(file.fd(), lines.constData(), lines.size()))
        fail("Cannot append to the playlist");
    if (::fdatasync(file.fd()) != 0)
        fail("Cannot flush the playlist");
    if (!file.close())
        raise("Cannot close the playlist", m_path);

    m_lineStarts.back() = firstStart;
    qint64 next = firstStart;
    for (const QByteArray &path : paths) {
        next += path.size() + 1;
        m_lineStarts.push_back(next);
    }
}
