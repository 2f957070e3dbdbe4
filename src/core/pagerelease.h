#pragma once

#include <cstddef>
#include <type_traits>
#include <vector>

// Gives the pages of a large buffer that is about to be freed back to the
// system a few megabytes at a time. Freeing hundreds of megabytes at once
// unmaps them in one call that holds the process's address-space lock for
// tens of milliseconds, and any thread whose heap grows meanwhile (the
// window's) waits for it; a step at a time lets it in between. The buffer's
// contents are lost; only whole pages inside it are touched.
void ReleasePagesGradually(void *data, std::size_t bytes);

// Only for elements that need no destructor: theirs would run on what was lost.
template <typename T>
requires(std::is_trivially_destructible_v<T> &&
         !std::is_same_v<T, bool>) void ReleasePagesGradually(std::vector<T> &buffer)
{
    ReleasePagesGradually(buffer.data(), buffer.capacity() * sizeof(T));
}
