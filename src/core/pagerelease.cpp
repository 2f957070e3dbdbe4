/*
 * Walks the buffer in steps of 4 MiB, dropping the pages with madvise(); buffers under 16 MiB are
 * left to the plain free.
 */
#include "core/pagerelease.h"

#include <algorithm>
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

void ReleasePagesGradually(void *data, std::size_t bytes)
{
    constexpr std::size_t worthIt = std::size_t(16) << 20;
    constexpr std::size_t step = std::size_t(4) << 20;
    if (data == nullptr || bytes < worthIt)
        return;
    const auto page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    const auto start = std::uintptr_t(data);
    // Rounds the start up and the end down, sparing neighbours' data on shared pages. In small
    // numbers, bytes 5000 to 20000 with 4096-byte pages give 8192 to 16384.
    std::uintptr_t from = (start + page - 1) / page * page;
    const std::uintptr_t end = (start + bytes) / page * page;
    while (from < end) {
        const std::size_t length = std::min<std::uintptr_t>(step, end - from);
        // Failure only means the pages go with the free, as before.
        ::madvise(reinterpret_cast<void *>(from), length, MADV_DONTNEED);
        from += length;
    }
}
