#pragma once

#include "playback/gsthandles.h"
#include "playback/mediadevice.h"

// Levels each track by the ReplayGain its tags give (REPLAYGAIN_TRACK_GAIN
// and _PEAK, REPLAYGAIN_ALBUM_GAIN and _PEAK), through GStreamer's rgvolume:
// the track's or the album's gain, never more than its peak allows (no
// sample is driven past full scale), and nothing for a file without such
// tags. Every stream is levelled by its own tags, a file queued behind
// another included. Off, the tags are kept from the leveller.
class ReplayGainLeveller {
public:
    using Mode = MediaDevice::ReplayGain;

    // `rgvolume` is linked inside its bin already.
    static void attachTo(GstElement *rgvolume, Mode mode);
    // Track and album apply at once; off and on apply from the next stream
    // that starts (the leveller has taken the open stream's tags already).
    static void setMode(GstElement *rgvolume, Mode mode);
};
