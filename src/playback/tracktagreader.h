#pragma once

#include "playback/gsthandles.h"
#include "playback/mediadevice.h"

// Reads what a playbin's audio streams say of themselves: the tags the
// device reports, and the bit rate a length can be estimated from.
class TrackTagReader {
public:
    // Title, artist, album and the first picture of the stream playing.
    static MediaDevice::TrackTags tagsOf(GstElement *playbin);
    // The first audio stream's nominal bit rate, else its measured one, in
    // bits per second; 0 when it states neither.
    static unsigned bitrateOf(GstElement *playbin);

private:
    static GstTagListPtr audioTags(GstElement *playbin, int stream);
};
