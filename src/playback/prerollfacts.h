#pragma once

#include "playback/gsthandles.h"

#include <cstdint>

// What the elements inside a prerolled playbin know when playbin itself
// cannot tell. playbin asks its questions through the audio sink, up the
// path the sound took; while a chained Ogg file (one stream after another
// in one file) moves from link to link during the preroll, that path leads
// to a link that is gone, and playbin answers neither a duration nor an
// audio stream, though the demuxer knows the whole file's length and sound
// has reached the sink.
class PrerollFacts {
public:
    // The duration in nanoseconds that a demuxer inside playbin states; 0
    // when none does.
    static int64_t demuxerDuration(GstElement *playbin);
    // True when a sink inside sinkBin holds a buffer: it prerolled on sound.
    static bool sinkHasSound(GstElement *sinkBin);
};
