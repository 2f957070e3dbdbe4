#pragma once

#include <chrono>
#include <functional>
#include <span>

// What a fakesink at the end of the audio sink description renders, as
// 32-bit float samples (the description converts to F32LE), for tests
// and benchmarks that listen to the output. Handed to a SinkListener on a
// streaming thread when each block is played.
struct SinkBlock {
    std::chrono::steady_clock::time_point playedAt;
    // When the sink's clock had it due: playedAt less how late the
    // streaming thread woke for it (playedAt when the sink does not sync).
    std::chrono::steady_clock::time_point dueAt;
    int rate = 0;
    int channels = 0;
    std::span<const float> samples; // interleaved
};
using SinkListener = std::function<void(const SinkBlock &)>;
