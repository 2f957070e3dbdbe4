#pragma once

#include <algorithm>
#include <chrono>

// What is left until `deadline` on the steady clock, in whole milliseconds;
// zero once it has passed. Lets several bounded waits share one bound.
inline std::chrono::milliseconds TimeLeft(std::chrono::steady_clock::time_point deadline)
{
    return std::max(std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now()),
                    std::chrono::milliseconds(0));
}
