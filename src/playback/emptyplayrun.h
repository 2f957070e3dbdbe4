#pragma once

#include <cstdint>

// Tracks that end as soon as they begin (no length: a few samples, or none
// heard) and are followed by the next one on their own. Were the list made
// of them, with repeat on, playback would go round for ever, opening one
// after another and never heard; a run of them as long as the list (at
// most kLongestRun) ends playback instead, as a failed entry does.
class EmptyPlayRun {
public:
    static constexpr int kLongestRun = 10;

    // A track of `length` ms ended, and the next of a list of `entries` is
    // about to follow it: true when playback ends here instead.
    bool endedBeforeNext(int32_t length, int32_t entries);
    // A track the user started ends no run.
    void reset() { m_run = 0; }

private:
    int m_run = 0;
};
