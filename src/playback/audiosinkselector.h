#pragma once

#include <QByteArray>

// Chooses the GStreamer audio sink for the desktop's sound: the Pulse sound
// server (PulseAudio, or PipeWire's Pulse service) when one is there, ALSA
// otherwise. No other sound system is ever tried behind the user's back.
class AudioSinkSelector {
public:
    // What the choice depends on; fromProcess() reads it from the environment.
    struct Environment {
        QByteArray pulseServer; // $PULSE_SERVER
        QByteArray runtimeDir;  // $XDG_RUNTIME_DIR
        // The socket of a system-wide Pulse server.
        QByteArray systemSocket = "/run/pulse/native";
    };

    static Environment fromProcess();
    // "pulsesink" or "alsasink". A server named in $PULSE_SERVER counts as
    // there (libpulse uses it and reports when it cannot reach it); otherwise
    // a socket that accepts a connection at $XDG_RUNTIME_DIR/pulse/native or
    // the system socket does, as libpulse looks for them by default.
    static QByteArray sinkFor(const Environment &environment);

private:
    static bool acceptsConnection(const QByteArray &socketPath);
};
