#pragma once

#include "playback/gsthandles.h"

#include <cstdint>

// The format the sound output plays in: 32-bit float samples at the rate and
// in the channels (with their positions) of the track that opened it, so
// that the sound reaches the server as the file holds it (float keeps every
// bit of 24-bit samples, and of 16-bit ones on their way to a 16-bit sink).
// The decoder's end is left free to take the track's own rate and channels
// while a track is opened, then held to the output's format, so that a file
// queued behind it in another format is converted on its way to the output.
class OutputFormat {
public:
    // What the bridge needs to stamp and measure what it feeds.
    struct Framing {
        uint64_t rate = 0;
        uint64_t bytesPerFrame = 0;
    };

    // The capsfilter at the decoder's end: any rate and channels, in float.
    static void leaveFree(GstElement *capsfilter);
    // The capsfilter held to `format`: what comes in another rate or other
    // channels is converted to it.
    static void holdTo(GstElement *capsfilter, const GstCaps *format);
    // What the appsink receives now; the default format (44.1 kHz stereo)
    // when it has received nothing yet.
    static GstCapsPtr decodedBy(GstElement *appsink);
    static bool same(const GstCaps *a, const GstCaps *b);
    // Zero rate when the caps are not of raw float samples.
    static Framing framingOf(const GstCaps *format);
};
