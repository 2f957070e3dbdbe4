#pragma once

#include "core/ownedthread.h"

#include <chrono>
#include <functional>
#include <memory>

// Runs jobs one at a time, in order, on a thread of its own, while the caller
// waits for each at most a given time. A job that overruns its bound goes on
// running: the caller then lets the worker go (destroys it), and its thread
// goes to the reaper (see OwnedThread), which joins it once its last job
// returns, however long that takes. So a call that may block for ever never
// blocks the caller for longer than the bound it chose. Jobs must hold what
// they use (the reaper may run them after their caller is gone).
class BoundedWorker {
public:
    using Job = std::function<void()>;

    BoundedWorker();
    // Joins the thread when it is idle; otherwise hands it to the reaper to
    // finish the queued jobs on its own.
    ~BoundedWorker();
    BoundedWorker(const BoundedWorker &) = delete;
    BoundedWorker &operator=(const BoundedWorker &) = delete;

    // Queues the job and waits for it; true when it finished within bound.
    bool run(Job job, std::chrono::milliseconds bound);
    // Queues the job and returns at once.
    void post(Job job);
    // True while a queued job has not finished.
    bool busy() const;

private:
    struct State;
    static void serve(const std::shared_ptr<State> &state);

    // Shared with the thread, which may outlive this object.
    std::shared_ptr<State> m_state;
    OwnedThread m_thread;
};
