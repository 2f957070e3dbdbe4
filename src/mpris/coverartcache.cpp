#include "mpris/coverartcache.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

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

} // namespace

CoverArtCache::CoverArtCache(QString folder) : m_folder(std::move(folder))
{
    if (m_folder.isEmpty())
        m_folder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                   QStringLiteral("/ostrel-player/art");
}

QString CoverArtCache::store(const QByteArray &image, const QByteArray &type) const
{
    if (image.isEmpty() || m_folder.isEmpty())
        return {};
    const QString name =
        QString::fromLatin1(QCryptographicHash::hash(image, QCryptographicHash::Sha1).toHex()) +
        QLatin1Char('.') + extensionFor(type);
    const QString path = QDir(m_folder).filePath(name);
    if (QFileInfo(path).isFile())
        return path;
    if (!QDir().mkpath(m_folder))
        return {};
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(image) != image.size() || !file.commit())
        return {};
    return path;
}
