#pragma once

#include "playback/gsthandles.h"

#include <atomic>
#include <chrono>

// A sink that has rendered the end of its stream has only handed its last
// sample on: the sound server (or the card) still holds what it was given,
// up to a few hundred milliseconds of it, and corking or closing the stream
// now would cut that off. The sink's own clock, which counts what the
// device has played, tells when all of it has been.
class SinkDrain {
public:
    // Waits until each audio sink inside sinkBin has played the last sample
    // it was given, for at most `bound`, or until `cancelled` is set. True
    // when played, or when no sink inside can tell; false when cancelled or
    // out of time.
    static bool waitUntilPlayed(GstElement *sinkBin, const std::atomic<bool> &cancelled,
                                std::chrono::milliseconds bound);
};
