#pragma once

#include <QByteArray>
#include <QString>

class FileHandle;

// Pictures embedded in media files, kept as files the desktop can show:
// "<cache>/ostrel-player/art/<hash>.<ext>", where <cache> is $XDG_CACHE_HOME
// (~/.cache by default). A picture is named by its content, so that the same
// cover of a whole album is one file.
//
// Both folders must be real folders of this user (a link there is not used),
// and only this user may write into them. A picture is written to a new file
// made exclusively in the folder and renamed into place, so whatever else sits
// at its name (a link, a FIFO, someone's file) is replaced, never followed.
// The folder is kept under `bound` bytes, the least recently shown first.
class CoverArtCache {
public:
    static constexpr qint64 defaultBound = 64 * 1024 * 1024;

    // "<location>/ostrel-player/art"; empty when `location` is empty or not an
    // absolute path, for then there is no cache.
    static QString folderUnder(const QString &location);
    // The folder under the user's cache location.
    static QString userFolder();

    // `folder` is where the pictures go; empty means there is no cache.
    explicit CoverArtCache(QString folder, qint64 bound = defaultBound);

    // The file holding `image` (of media type `type`, "image/jpeg" say),
    // written when it is not there yet; empty when there is no image, no cache,
    // the picture is larger than a quarter of the bound, or it cannot be written.
    QString store(const QByteArray &image, const QByteArray &type) const;

private:
    FileHandle openFolder() const;
    bool keep(int folder, const QByteArray &name, const QByteArray &image) const;
    void trim(int folder, const QByteArray &kept) const;

    QString m_folder;
    qint64 m_bound;
};
