#pragma once

#include "playback/gstmediadevice.h"

#include <chrono>
#include <mutex>
#include <QList>
#include <span>
#include <vector>

// What a sink played, in 1 ms steps on the steady clock, fed block by block
// from a streaming thread: tones are told apart by their pitch, and silence
// between them is measured.
class SoundTimeline {
public:
    using Clock = std::chrono::steady_clock;

    // One tone as heard: from its first to its last audible millisecond.
    struct Tone {
        int hz = 0;
        Clock::time_point start;
        Clock::time_point end;
        // The loudest sample of its first 100 ms.
        float openingPeak = 0;
    };

    // Any thread: a block of interleaved samples, played from `playedAt`.
    void add(Clock::time_point playedAt, int rate, int channels, std::span<const float> samples);
    // When a sound device would start playing a block a synchronised
    // fakesink handed over. The device holds some sound ahead, so a block is
    // heard when it was due unless it came later than that lasts: a streaming
    // thread woken late on a busy machine leaves no gap, a pipeline that
    // stalls for longer or starts over does.
    static Clock::time_point heardAt(const GstMediaDevice::SinkBlock &block);
    // Any thread: a block a synchronised fakesink handed over, from heardAt(block) on.
    void add(const GstMediaDevice::SinkBlock &block);
    // The tones so far, in the order heard. A tone is split from the next
    // where silence or a change of pitch lies between them.
    QList<Tone> tones() const;
    // The loudest sample within `span` of the first block played, heard or not.
    float peakOfFirst(std::chrono::milliseconds span) const;
    // How long the blocks played so far span, heard or not.
    std::chrono::milliseconds playedFor() const;
    // When sound was last heard (the epoch when none was).
    Clock::time_point lastSound() const;
    void clear();

private:
    struct Step {
        Clock::time_point at;
        float peak = 0;
        int crossings = 0;
        int frames = 0;
        int rate = 0;
    };

    mutable std::mutex m_mutex;
    std::vector<Step> m_steps;
    // Written by the one streaming thread that feeds the timeline.
    float m_lastSample = 0;
};
