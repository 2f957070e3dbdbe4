#pragma once

#include <system_error>
#include <thread>
#include <utility>

// Lets a large value go on a thread of its own. Freeing the row names of tens
// of millions of entries, or closing the last handle of a large file that has
// just been replaced (the system then frees all its blocks), takes a good part
// of a second that the window would otherwise stand still for.
template <typename T> void DisposeInBackground(T &&value)
{
    try {
        std::thread([doomed = std::forward<T>(value)]() mutable {
            [[maybe_unused]] const auto gone = std::move(doomed);
        }).detach();
    } catch (const std::system_error &) {
        // No thread to be had: the value goes here, when `value` does.
    }
}
