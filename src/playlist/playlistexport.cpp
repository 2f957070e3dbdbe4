#include "playlist/playlistexport.h"

#include "core/apperror.h"
#include "core/filehandle.h"
#include "core/joinpath.h"
#include "core/syncdirectory.h"

#include <cerrno>
#include <fcntl.h>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every failure names the playlist asked for; the temporary file is the writer's own affair.
[[noreturn]] void raise(const QByteArray &target, int errnum)
{
    throw EInOutError::fromErrno(QStringLiteral("Не вдалося записати плейліст"), target, errnum);
}

bool isValidUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

// The temporary file beside `target`, created afresh: never an existing file, never
// through a link. Its name does not grow with the target's, so a long target name
// cannot make it too long.
FileHandle createTemporaryBeside(const QByteArray &target, QByteArray *tempPath)
{
    const QByteArray folder = ParentFolder(target) + '/';
    for (int attempt = 0;; ++attempt) {
        *tempPath = folder + ".ostrel-export-" +
                    QByteArray::number(QRandomGenerator::global()->generate64(), 36) + ".tmp";
        FileHandle temp =
            FileHandle::open(*tempPath, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
        if (temp.isValid() || errno != EEXIST || attempt == 16)
            return temp;
    }
}

// A playlist written over an existing one keeps its permission bits.
void keepPermissionsOf(const QByteArray &target, const FileHandle &temp)
{
    struct stat old;
    if (::stat(target.constData(), &old) == 0 && S_ISREG(old.st_mode))
        ::fchmod(temp.fd(), old.st_mode & 07777);
}

// Writes the lines a megabyte at a time: the content of a list of millions of
// entries never sits in memory whole (growing and freeing one block of that
// size holds up every other thread of the process that touches new memory).
bool writeContent(int fd, const QList<QByteArray> &paths, qsizetype *leftOut)
{
    constexpr qsizetype chunkBytes = 1 << 20;
    QByteArray chunk = QByteArrayLiteral("#EXTM3U\n");
    chunk.reserve(chunkBytes + 4096);
    for (const QByteArray &path : paths) {
        const QByteArray line = M3u8Line(path);
        if (line.isEmpty()) {
            ++*leftOut;
            continue;
        }
        chunk += line;
        chunk += '\n';
        if (chunk.size() >= chunkBytes) {
            if (!writeAll(fd, chunk.constData(), chunk.size()))
                return false;
            chunk.resize(0);
        }
    }
    return writeAll(fd, chunk.constData(), chunk.size());
}

} // namespace

QByteArray M3u8Line(const QByteArray &path)
{
    if (!path.startsWith('/') || path.contains('\n') || path.contains('\r') || path.contains('\0'))
        return {};
    if (isValidUtf8(path))
        return path;
    return "file://" + path.toPercentEncoding("/");
}

qsizetype WritePlaylistM3u8(const QByteArray &target, const QList<QByteArray> &paths)
{
    qsizetype leftOut = 0;
    QByteArray tempPath;
    FileHandle temp = createTemporaryBeside(target, &tempPath);
    if (!temp.isValid())
        raise(target, errno);
    const auto fail = [&] {
        const int errnum = errno;
        temp.close();
        ::unlink(tempPath.constData());
        raise(target, errnum);
    };
    keepPermissionsOf(target, temp);
    if (!writeContent(temp.fd(), paths, &leftOut))
        fail();
    if (::fsync(temp.fd()) != 0)
        fail();
    if (!temp.close())
        fail();
    // A directory in the target's place makes rename() fail, and it is left as it is.
    if (::rename(tempPath.constData(), target.constData()) != 0)
        fail();
    syncDirectory(ParentFolder(target));
    return leftOut;
}
