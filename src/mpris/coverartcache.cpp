#include "mpris/coverartcache.h"

#include "core/filehandle.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char *kTempPrefix = ".new-";
// A new picture not renamed into place within this time was left by a run that
// ended while writing it.
constexpr time_t kStaleTempSeconds = 600;

QString extensionFor(const QByteArray &type)
{
    if (type == "image/jpeg" || type == "image/jpg")
        return QStringLiteral("jpg");
    if (type == "image/png")
        return QStringLiteral("png");
    if (type == "image/gif")
        return QStringLiteral("gif");
    return QStringLiteral("img");
}

// Opens (making it when missing) the folder `name` in `parent`, never through a
// link; invalid unless it is a folder of this user, whom alone it lets write.
FileHandle openOwnFolder(int parent, const QByteArray &name)
{
    if (::mkdirat(parent, name.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    FileHandle folder(
        ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!folder.isValid() || ::fstat(folder.fd(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::geteuid())
        return {};
    if ((info.st_mode & 022) != 0 && ::fchmod(folder.fd(), info.st_mode & 0755) != 0)
        return {};
    return folder;
}

// True when `name` in `folder` is a regular file of this user, with no other
// name, holding exactly `image`; it then counts as just shown.
bool holdsImage(int folder, const QByteArray &name, const QByteArray &image)
{
    struct stat info {};
    if (::fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode) || info.st_size != image.size())
        return false;
    const FileHandle file(
        ::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.isValid() || ::fstat(file.fd(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_nlink != 1 || info.st_uid != ::geteuid() || info.st_size != image.size())
        return false;
    QByteArray content(image.size(), Qt::Uninitialized);
    qsizetype got = 0;
    while (got < content.size()) {
        const ssize_t n =
            ::pread(file.fd(), content.data() + got, size_t(content.size() - got), got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += n;
    }
    if (content != image)
        return false;
    ::futimens(file.fd(), nullptr);
    return true;
}

struct CachedPicture {
    QByteArray name;
    qint64 size;
    timespec shown;
};

using Listing = std::unique_ptr<DIR, int (*)(DIR *)>;

} // namespace

QString CoverArtCache::folderUnder(const QString &location)
{
    if (location.isEmpty() || !QDir::isAbsolutePath(location))
        return {};
    return QDir::cleanPath(location + QStringLiteral("/ostrel-player/art"));
}

QString CoverArtCache::userFolder()
{
    return folderUnder(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation));
}

CoverArtCache::CoverArtCache(QString folder, qint64 bound)
    : m_folder(std::move(folder)), m_bound(bound)
{}

QString CoverArtCache::store(const QByteArray &image, const QByteArray &type) const
{
    if (image.isEmpty() || m_folder.isEmpty() || image.size() > m_bound / 4)
        return {};
    const FileHandle folder = openFolder();
    if (!folder.isValid())
        return {};
    const QString name =
        QString::fromLatin1(QCryptographicHash::hash(image, QCryptographicHash::Sha1).toHex()) +
        QLatin1Char('.') + extensionFor(type);
    const QByteArray fileName = name.toLatin1();
    if (!keep(folder.fd(), fileName, image))
        return {};
    trim(folder.fd(), fileName);
    return QDir(m_folder).filePath(name);
}

// The cache folder and the one holding it are both checked: the one above
// them is the user's cache location, which may well be a link of the user's.
FileHandle CoverArtCache::openFolder() const
{
    const QFileInfo folder(QDir::cleanPath(m_folder));
    const QFileInfo parent(folder.path());
    if (!QDir().mkpath(parent.path()))
        return {};
    const FileHandle top(
        FileHandle::open(QFile::encodeName(parent.path()), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!top.isValid())
        return {};
    const FileHandle middle = openOwnFolder(top.fd(), QFile::encodeName(parent.fileName()));
    if (!middle.isValid())
        return {};
    return openOwnFolder(middle.fd(), QFile::encodeName(folder.fileName()));
}

// Puts `image` at `name` unless it is there already.
bool CoverArtCache::keep(int folder, const QByteArray &name, const QByteArray &image) const
{
    if (holdsImage(folder, name, image))
        return true;
    const QByteArray temp =
        kTempPrefix + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    FileHandle file(::openat(folder, temp.constData(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!file.isValid())
        return false;
    const bool written = writeAll(file.fd(), image.constData(), image.size());
    if (!file.close() || !written) {
        ::unlinkat(folder, temp.constData(), 0);
        return false;
    }
    // A rename replaces a link, a FIFO or a file at the name, never what it
    // points to; only a folder there has to go first, when it is empty.
    bool placed = ::renameat(folder, temp.constData(), folder, name.constData()) == 0;
    if (!placed && ::unlinkat(folder, name.constData(), AT_REMOVEDIR) == 0)
        placed = ::renameat(folder, temp.constData(), folder, name.constData()) == 0;
    if (!placed)
        ::unlinkat(folder, temp.constData(), 0);
    return placed;
}

// Removes the least recently shown pictures until the rest fit in the bound,
// with links (never the program's) and new pictures left by an ended run.
void CoverArtCache::trim(int folder, const QByteArray &kept) const
{
    const Listing listing(::fdopendir(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
                          &::closedir);
    if (!listing)
        return;
    std::vector<CachedPicture> pictures;
    qint64 total = 0;
    const time_t now = ::time(nullptr);
    while (const dirent *entry = ::readdir(listing.get())) {
        const QByteArray name(entry->d_name);
        struct stat info {};
        if (name == "." || name == ".." ||
            ::fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        const bool temp = name.startsWith(kTempPrefix);
        if (S_ISLNK(info.st_mode) || (temp && now - info.st_mtime > kStaleTempSeconds)) {
            ::unlinkat(folder, name.constData(), 0);
        } else if (S_ISREG(info.st_mode) && !temp) { // another player's new picture stays
            total += info.st_size;
            if (name != kept)
                pictures.push_back({name, info.st_size, info.st_mtim});
        }
    }
    std::sort(pictures.begin(), pictures.end(), [](const CachedPicture &a, const CachedPicture &b) {
        return a.shown.tv_sec != b.shown.tv_sec ? a.shown.tv_sec < b.shown.tv_sec
                                                : a.shown.tv_nsec < b.shown.tv_nsec;
    });
    for (const CachedPicture &picture : pictures) {
        if (total <= m_bound)
            break;
        if (::unlinkat(folder, picture.name.constData(), 0) == 0)
            total -= picture.size;
    }
}
