/*
 * Feeds jobs through a mutex-guarded queue to one thread, which runs serve() until it is released
 * and the queue is empty. Two counters, queued and finished, show how far it has come: run() waits
 * on them for its own job, and busy() compares them. One condition variable carries both new jobs
 * and finished ones, hence notify_all().
 */
#include "core/boundedworker.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

struct BoundedWorker::State {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Job> queue;
    uint64_t queued = 0;
    uint64_t finished = 0;
    bool released = false;
};

BoundedWorker::BoundedWorker()
    : m_state(std::make_shared<State>()),
      m_thread([state = m_state] { serve(state); }, "bounded worker")
{}

BoundedWorker::~BoundedWorker()
{
    bool idle = false;
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->released = true;
        // Equal counts mean that no job is queued or running, so join() has no job to wait for.
        idle = m_state->finished == m_state->queued;
    }
    m_state->changed.notify_all();
    if (idle)
        m_thread.join();
    else
        m_thread.release();
}

void BoundedWorker::serve(const std::shared_ptr<State> &state)
{
    std::unique_lock lock(state->mutex);
    for (;;) {
        state->changed.wait(lock, [&] { return state->released || !state->queue.empty(); });
        // Being released is not enough to leave: jobs still queued run first.
        if (state->queue.empty())
            return;
        Job job = std::move(state->queue.front());
        state->queue.pop_front();
        lock.unlock();
        job();
        // What the job holds (a pipeline, a file) goes here, on this thread.
        job = nullptr;
        lock.lock();
        ++state->finished;
        state->changed.notify_all();
    }
}

void BoundedWorker::post(Job job)
{
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->queue.push_back(std::move(job));
        ++m_state->queued;
    }
    m_state->changed.notify_all();
}

bool BoundedWorker::run(Job job, std::chrono::milliseconds bound)
{
    std::unique_lock lock(m_state->mutex);
    m_state->queue.push_back(std::move(job));
    // The count including this job: with 2 queued before, the ticket is 3, and the wait ends once
    // finished reaches 3.
    const uint64_t ticket = ++m_state->queued;
    m_state->changed.notify_all();
    return m_state->changed.wait_for(lock, bound, [&] { return m_state->finished >= ticket; });
}

bool BoundedWorker::busy() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->finished != m_state->queued;
}
