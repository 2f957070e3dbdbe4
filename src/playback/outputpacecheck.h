#pragma once

#include "playback/gsthandles.h"

#include <chrono>

// Notices a sound output that takes sound faster than it plays it. ALSA's
// pulse plugin, once its server has gone, fails every write, and alsasink
// skips what it could not write without a word: it takes sound as fast as it
// is given, and the media (and the next one after it) would run to its end
// in an instant. The sound a sink has taken may run ahead of the steady
// clock only by what its buffer holds; when it has run further ahead, the
// sink posts a resource error (the output failed) and takes no more sound.
class OutputPaceCheck {
public:
    // Far more than any output's buffer holds.
    static constexpr std::chrono::milliseconds kMaxLead{1000};

    // Watches the sound that reaches sinkBin's sink pad from now on, when
    // its sink keeps time.
    static void attachTo(GstElement *sinkBin);
};
