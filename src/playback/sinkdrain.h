#pragma once

#include "playback/gsthandles.h"

#include <atomic>
#include <chrono>

// What an audio sink's device has played beside what the sink gave it, as
// the sink's own clock counts it. A sink that has rendered the end of its
// stream has only handed its last sample on: the sound server (or the card)
// still holds what it was given, up to a few hundred milliseconds of it, and
// corking or closing the stream now would cut that off.
class SinkDrain {
public:
    // Waits until each audio sink inside sinkBin has played the last sample
    // it was given, for at most `bound`, or until `cancelled` is set. True
    // when played, or when no sink inside can tell; false when cancelled or
    // out of time.
    static bool waitUntilPlayed(GstElement *sinkBin, const std::atomic<bool> &cancelled,
                                std::chrono::milliseconds bound);
    // The clock of an audio sink inside sinkBin says its device has played
    // more than the sink ever gave it, by more than `tolerance`: the sound
    // server's clock ran on while its sink played nothing (a null sink asleep
    // in the long block it began before the stream came), and sound the sink
    // is given after a flush is placed that much ahead of what the server
    // plays, to be heard that much late. A sink not flushed since its stream
    // began that has not finished its first block counts nothing given.
    static bool clockRanAhead(GstElement *sinkBin, std::chrono::milliseconds tolerance,
                              bool flushedSinceStart);
};
