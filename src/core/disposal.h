#pragma once

#include "core/ownedthread.h"

#include <memory>
#include <type_traits>
#include <utility>

// Lets a large value go on a thread of its own. Freeing the row names of tens
// of millions of entries, or closing the last handle of a large file that has
// just been replaced (the system then frees all its blocks), takes a good part
// of a second that the window would otherwise stand still for. The thread owns
// the value alone, so it is the reaper's from the start.
template <typename T> void DisposeInBackground(T &&value)
{
    // In a shared_ptr so that move-only values fit into the work; where no
    // thread can be had, the value goes here, with the work.
    OwnedThread::startReleased([doomed = std::make_shared<std::decay_t<T>>(
                                    std::forward<T>(value))]() mutable { doomed.reset(); },
                               "dispose");
}
