#pragma once

#include <chrono>
#include <QByteArray>

// Chooses the GStreamer audio sink for the desktop's sound: the Pulse sound
// server (PulseAudio, or PipeWire's Pulse service) when one answers, ALSA
// otherwise. No other sound system is ever tried behind the user's back.
class AudioSinkSelector {
public:
    // The longest the choice waits for a server to answer.
    static constexpr std::chrono::milliseconds kDefaultBound{2000};

    // "pulsesink" when a pulsesink reaches a server within `bound`, found by
    // the Pulse client library's own rules ($PULSE_SERVER, client.conf's
    // default-server, the X11 display's PULSE_SERVER, $PULSE_RUNTIME_PATH,
    // the user's and the system-wide socket); "alsasink" when none answers or
    // GStreamer has no pulsesink. Sets GStreamer up when it is not yet.
    static QByteArray chooseSink(std::chrono::milliseconds bound = kDefaultBound);

    // True when a pulsesink connects to a server within `bound`.
    static bool pulseServerAnswers(std::chrono::milliseconds bound);
};
