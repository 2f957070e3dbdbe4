#pragma once

#include "playback/gsthandles.h"

// The volume element, at 0, hands on silence marked as a gap, which an audio
// sink drops without waiting for its time: a muted output would take the
// track as fast as it is fed, its position would race ahead, and the output
// would look broken (OutputPaceCheck). Sound leaving the volume element is
// played as the silence it holds, in its time, instead.
class PlayedSilence {
public:
    // Watches what leaves `volume`'s source pad from now on.
    static void attachTo(GstElement *volume);
};
