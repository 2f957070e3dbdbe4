#pragma once

#include "playback/gsthandles.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// Carries decoded sound from the open media's decoder (an appsink, in the
// output's format) to the sound output (an appsrc), which lives from
// the first play to stop whatever the media. Samples are stamped one after
// another from the last restart, so that a file queued behind the media joins
// it with no gap, and the output's position says how much of what was fed
// since the restart has been heard. Only as much is fed as the output holds
// in a short queue; the decoder waits inside its appsink for the rest.
// The ends are connected and let go on the device's thread; feeding happens on
// the decoder's and the output's streaming threads.
class AudioBridge {
public:
    AudioBridge();
    // Lets both ends go.
    ~AudioBridge();
    AudioBridge(const AudioBridge &) = delete;
    AudioBridge &operator=(const AudioBridge &) = delete;

    // The appsink the decoder's sound arrives at; one at a time.
    void connectDecoder(GstElement *appsink);
    // Before its pipeline is let go: nothing more is taken from it.
    void disconnectDecoder();
    // The appsrc of the output; one at a time.
    void connectOutput(GstElement *appsrc);
    void disconnectOutput();

    // Nothing is fed from now until restart(): the output is about to be
    // flushed, and what the decoder still holds belongs to another point.
    void hold();
    // Once the output is flushed: stamps start again at 0, unless the bridge
    // was held again since the job was made. The job may run on a worker
    // after the bridge has gone.
    std::function<void()> restartJob() const;
    // Once the decoder is flushed (a seek): the end of its stream is yet to come.
    void restartDecoder();
    // The decoder stopped short (an error): what it handed over plays, then
    // the output ends as at the end of a stream.
    void endFeed();

    // The output time (since the restart) at which a stream the decoder began
    // after the first one (a queued file) starts, once that sample has left
    // for the sink; the output's bus then also gets an application message
    // named kStreamBegun. Taken once.
    std::optional<uint64_t> takeStreamBegun();
    // Sound fed since the restart has left for the sink.
    bool outputStarted() const;
    // The decoder began another stream (a queued file), and the output has
    // been given all of the one before it and nothing of the new one yet.
    bool waitsForNextStream() const;

    static constexpr char kStreamBegun[] = "ostrel-stream-begun";

    // Shared with the streaming threads' handlers.
    struct State;

private:
    std::shared_ptr<State> m_state;
};
