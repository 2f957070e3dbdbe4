#pragma once

#include <QByteArray>
#include <QString>

// Pictures embedded in media files, kept as files the desktop can show:
// "<cache>/ostrel-player/art/<hash>.<ext>", where <cache> is $XDG_CACHE_HOME
// (~/.cache by default). A picture is written once, atomically, and named by
// its content, so that the same cover of a whole album is one file.
class CoverArtCache {
public:
    // `folder` is where the pictures go; empty means the user's cache folder.
    explicit CoverArtCache(QString folder = {});

    // The file holding `image` (of media type `type`, "image/jpeg" say),
    // written when it is not there yet; empty when there is no image or it
    // cannot be written.
    QString store(const QByteArray &image, const QByteArray &type) const;

private:
    QString m_folder;
};
