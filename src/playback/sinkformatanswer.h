#pragma once

#include "playback/gsthandles.h"

// A pulsesink asked which formats it takes before its stream is open makes a
// stream on the sound server to find out, and removes it at once: the server,
// and a desktop's sound applet, would see a stream come and go before every
// output's real one. It takes every raw format its template names (the server
// converts what its sink does not play itself), so those questions are
// answered here from its template, with no stream.
class SinkFormatAnswer {
public:
    // Answers for each pulsesink inside sinkBin from now on.
    static void attachTo(GstElement *sinkBin);
};
