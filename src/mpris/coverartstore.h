#pragma once

#include <chrono>
#include <optional>
#include <QByteArray>
#include <QObject>
#include <QString>

class BackgroundTask;

// Writes the cover pictures of the tracks that start into the cover-art cache
// (CoverArtCache) on a worker thread: hashing and writing a picture of many
// megabytes would hold up the window at every change of track. One picture
// is written at a time; one asked for meanwhile waits, and a later one
// replaces it, as only the latest track's cover is of use.
class CoverArtStore : public QObject {
    Q_OBJECT

public:
    // `folder` is the cache's (CoverArtCache::userFolder()); empty means none.
    explicit CoverArtStore(QString folder, QObject *parent = nullptr);
    // Waits at most `closingBound` for a picture being written; a disk that
    // does not finish the write then ends the process (nothing else is lost).
    ~CoverArtStore() override;
    static constexpr std::chrono::milliseconds closingBound{2000};

    // Stores `image` of media type `type` for the track numbered `track`;
    // stored() follows from the event loop.
    void store(QByteArray image, QByteArray type, quint64 track);

Q_SIGNALS:
    // The picture of `track` is the file `file`; empty when it was not kept.
    void stored(quint64 track, const QString &file);

private:
    struct Picture {
        QByteArray image;
        QByteArray type;
        quint64 track = 0;
    };

    void start(Picture picture);
    void written();

    QString m_folder;
    std::optional<Picture> m_waiting;
    // Written by the worker, read once its thread has ended.
    quint64 m_writtenTrack = 0;
    QString m_writtenFile;
    BackgroundTask *m_task;
};
