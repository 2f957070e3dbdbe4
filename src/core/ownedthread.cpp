/*
 * Runs work on a std::thread with a shared Done record, which the thread marks once the work and
 * what it holds are gone. Waits with a bound look at that record, because std::thread itself
 * offers only an unbounded join. A released thread moves into the Reaper's list, and the reaper
 * joins those that have finished whenever it is next used.
 */
#include "core/ownedthread.h"

#include "core/timeleft.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <list>
#include <mutex>
#include <pthread.h>
#include <system_error>
#include <unistd.h>

// Shared with the thread's lambda, so an OwnedThread can be moved while its thread runs.
struct OwnedThread::Done {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
};

namespace {

// Owns the released threads. It is never destroyed: a thread that is still
// running when the process ends must not meet a destroyed std::thread.
class Reaper {
public:
    static Reaper &instance()
    {
        static Reaper *const reaper = new Reaper;
        return *reaper;
    }

    void adopt(OwnedThread &&thread)
    {
        const std::lock_guard lock(m_mutex);
        // Ended threads are joined at each new release, so the list does not grow with them.
        sweepLocked();
        m_threads.push_back(std::move(thread));
    }

    int running()
    {
        const std::lock_guard lock(m_mutex);
        sweepLocked();
        return int(m_threads.size());
    }

    bool reap(std::chrono::milliseconds bound)
    {
        // One deadline serves all threads: of 500 ms, a first wait of 300 leaves 200 for the
        // others. After it has passed, only threads already done are joined.
        const auto deadline = std::chrono::steady_clock::now() + bound;
        const std::lock_guard lock(m_mutex);
        for (OwnedThread &thread : m_threads) {
            thread.joinFor(TimeLeft(deadline));
        }
        sweepLocked();
        return m_threads.empty();
    }

private:
    Reaper() = default;

    void sweepLocked()
    {
        // A zero bound asks without waiting. Entries that reap() has joined go too, as joinFor()
        // returns true when no thread is held.
        m_threads.remove_if([](OwnedThread &thread) { return thread.joinFor({}); });
    }

    std::mutex m_mutex;
    std::list<OwnedThread> m_threads;
};

} // namespace

OwnedThread::OwnedThread(Work work, const char *name) : m_done(std::make_shared<Done>())
{
    // Captures the record and not `this`, whose address changes when the owner is moved. An
    // exception that leaves the work ends the process.
    m_thread = std::thread([done = m_done, work = std::move(work), name]() mutable {
        if (name)
            ::pthread_setname_np(::pthread_self(), name);
        work();
        // What the work holds goes here, on this thread, before it counts as done.
        work = nullptr;
        {
            const std::lock_guard lock(done->mutex);
            done->done = true;
        }
        done->changed.notify_all();
    });
}

OwnedThread::~OwnedThread()
{
    join();
}

OwnedThread &OwnedThread::operator=(OwnedThread &&other) noexcept
{
    if (this != &other) {
        // Assigning over a std::thread that is still joinable would call std::terminate().
        join();
        m_done = std::move(other.m_done);
        m_thread = std::move(other.m_thread);
    }
    return *this;
}

bool OwnedThread::isFinished() const
{
    if (!m_done)
        return true;
    const std::lock_guard lock(m_done->mutex);
    return m_done->done;
}

void OwnedThread::waitFinished() const
{
    if (!m_done)
        return;
    std::unique_lock lock(m_done->mutex);
    m_done->changed.wait(lock, [this] { return m_done->done; });
}

void OwnedThread::join()
{
    if (m_thread.joinable())
        m_thread.join();
    m_done.reset();
}

bool OwnedThread::joinFor(std::chrono::milliseconds bound)
{
    if (!m_thread.joinable())
        return true;
    {
        // The lock must go before join(), which drops m_done and may destroy the mutex with it.
        std::unique_lock lock(m_done->mutex);
        if (!m_done->changed.wait_for(lock, bound, [this] { return m_done->done; }))
            return false;
    }
    join();
    return true;
}

void OwnedThread::release()
{
    // The move leaves this object without a thread, so its destructor has nothing to wait for.
    if (m_thread.joinable())
        Reaper::instance().adopt(std::move(*this));
    m_done.reset();
}

bool OwnedThread::startReleased(Work work, const char *name)
{
    try {
        // The temporary is released before it is destroyed; otherwise its destructor would wait
        // for the work.
        OwnedThread(std::move(work), name).release();
        return true;
    } catch (const std::system_error &) {
        return false;
    }
}

int OwnedThread::releasedRunning()
{
    return Reaper::instance().running();
}

bool OwnedThread::reap(std::chrono::milliseconds bound)
{
    return Reaper::instance().reap(bound);
}

int OwnedThread::reapAtExit(std::chrono::milliseconds bound, int exitCode)
{
    if (!reap(bound))
        endProcess(exitCode);
    return exitCode;
}

void OwnedThread::endProcess(int exitCode)
{
    // _exit() does not flush stdio's buffers.
    std::fflush(nullptr);
    ::_exit(exitCode);
}
