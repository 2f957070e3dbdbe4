#pragma once

#include "playback/gsthandles.h"

// What the sound output is told of a stream: its text tags, each cut to
// kMaxTextBytes, and nothing else. A sound server takes the stream's title and
// artist as the names it shows for the stream; a title of a megabyte makes
// PulseAudio drop the connection. The tags the device reads for the window and
// the bus come from the decoders and stay whole.
class SinkTagFilter {
public:
    static constexpr size_t kMaxTextBytes = 1024;

    // Filters the tags that reach sinkBin's sink pad from now on.
    static void attachTo(GstElement *sinkBin);
    // `tags` as the output is told them: text values cut at kMaxTextBytes,
    // never inside a UTF-8 character; other values left out. A new list.
    static GstTagList *filtered(const GstTagList *tags);
};
