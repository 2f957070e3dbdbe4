#pragma once

#include "core/ownedthread.h"
#include "core/pagerelease.h"

#include <memory>
#include <type_traits>
#include <utility>

// Lets a large value go on a thread of its own. Freeing the row names of tens
// of millions of entries, or closing the last handle of a large file that has
// just been replaced (the system then frees all its blocks), takes a good part
// of a second that the window would otherwise stand still for. The thread owns
// the value alone, so it is the reaper's from the start.
// A value whose large buffers are worth giving back gradually before they are
// freed (see core/pagerelease.h) has a ReleasePagesGradually(value&) of its
// own, found by argument-dependent lookup or declared before this.
template <typename T> void DisposeInBackground(T &&value)
{
    using Value = std::decay_t<T>;
    // In a shared_ptr so that move-only values fit into the work; where no
    // thread can be had, the value goes here, with the work.
    OwnedThread::startReleased(
        [doomed = std::make_shared<Value>(std::forward<T>(value))]() mutable {
            if constexpr (requires(Value & buffers) { ReleasePagesGradually(buffers); })
                ReleasePagesGradually(*doomed);
            doomed.reset();
        },
        "dispose");
}
