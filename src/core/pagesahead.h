#pragma once

#include "core/ownedthread.h"

#include <atomic>
#include <cstddef>

// Makes the pages of a large buffer writable before its writer, which fills
// it from the start, reaches them; on a thread of its own. Filled on one
// thread, a buffer of hundreds of megabytes takes a page fault every 4 KiB,
// and zeroing those pages costs that thread about as much as the filling.
// Stays at most `lead` bytes ahead of what the writer has reported; finish()
// gives back what was made ready beyond the writer's last report, so that
// the buffer costs what it would have cost. Ready pages keep their bytes:
// only the page tables change.
class PagesAhead {
public:
    static constexpr std::size_t kDefaultLead = std::size_t(4) << 20;

    // Does nothing for a buffer of less than two leads.
    PagesAhead(const char *begin, std::size_t bytes, std::size_t lead = kDefaultLead);
    // Stops the thread and joins it; what it made ready stays.
    ~PagesAhead();
    PagesAhead(const PagesAhead &) = delete;
    PagesAhead &operator=(const PagesAhead &) = delete;

    // The writer has written the buffer's first `bytes` and writes only past them.
    void reached(std::size_t bytes) { m_reached.store(bytes, std::memory_order_relaxed); }
    // Stops and joins as the destructor does, then gives back the pages made
    // ready wholly past the last report. Only while the buffer is still where
    // it was given (not freed, not moved): it may be someone else's memory then.
    void finish();

private:
    void stop();
    void prepare();

    const char *const m_begin;
    const std::size_t m_bytes;
    const std::size_t m_lead;
    std::atomic<std::size_t> m_reached{0};
    std::atomic<bool> m_stop{false};
    // The end of what the thread has made ready, from the buffer's start.
    std::atomic<std::size_t> m_ready{0};
    OwnedThread m_thread;
};
