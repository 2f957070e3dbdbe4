#pragma once

#include <QByteArray>

// Tells a media file's type from its first bytes, as GStreamer's typefind
// element does, without a pipeline: a file that is queued to follow the
// playing one is looked at first, so that a file that is not media never
// reaches the pipeline that plays.
class MediaTypeSniffer {
public:
    // The media type ("audio/mpeg", "application/x-hls", ...) of the file at
    // path, or empty when no type is known for it or it cannot be read.
    static QByteArray typeOf(const QByteArray &path);
};
