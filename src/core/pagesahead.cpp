#include "core/pagesahead.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <sys/mman.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

// A step holds the address space's lock for reading: small, so that another
// thread's mapping (the window's heap growing) waits little.
constexpr std::size_t kStep = std::size_t(1) << 20;

std::uintptr_t pageSize()
{
    return std::uintptr_t(::sysconf(_SC_PAGESIZE));
}

} // namespace

PagesAhead::PagesAhead(const char *begin, std::size_t bytes, std::size_t lead)
    : m_begin(begin), m_bytes(bytes), m_lead(lead)
{
    if (begin == nullptr || bytes < 2 * lead)
        return;
    try {
        m_thread = OwnedThread([this] { prepare(); }, "pages ahead");
    } catch (const std::system_error &) {
        // The writer takes its page faults itself, as without this.
    }
}

PagesAhead::~PagesAhead()
{
    stop();
}

void PagesAhead::stop()
{
    m_stop = true;
    m_thread.join();
}

void PagesAhead::finish()
{
    stop();
    const std::uintptr_t page = pageSize();
    const auto start = std::uintptr_t(m_begin);
    const std::uintptr_t from = (start + m_reached.load() + page - 1) / page * page;
    const std::uintptr_t to = start + m_ready.load();
    if (to > from)
        ::madvise(reinterpret_cast<void *>(from), to - from, MADV_DONTNEED);
}

void PagesAhead::prepare()
{
    const std::uintptr_t page = pageSize();
    const auto start = std::uintptr_t(m_begin);
    const std::uintptr_t end = (start + m_bytes) / page * page;
    std::uintptr_t from = (start + page - 1) / page * page;
    while (!m_stop.load(std::memory_order_relaxed) && from < end) {
        const std::uintptr_t ahead = start + m_reached.load(std::memory_order_relaxed) + m_lead;
        const std::uintptr_t limit = std::min(end, ahead / page * page);
        if (from >= limit) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            continue;
        }
        const std::size_t step = std::min<std::uintptr_t>(kStep, limit - from);
        // A kernel without MADV_POPULATE_WRITE (before 5.14) says EINVAL: the
        // writer then takes its own faults.
        if (::madvise(reinterpret_cast<void *>(from), step, MADV_POPULATE_WRITE) != 0)
            return;
        from += step;
        m_ready.store(from - start, std::memory_order_relaxed);
    }
}
