#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

// The one way this program runs work beside the GUI thread. Every thread is an
// OwnedThread, and every OwnedThread has one owner, who keeps this rule:
//
// - Before anything the thread reads or writes goes away, the owner stops the
//   work (a cancel flag the work looks at) and joins the thread: join(), or
//   the destructor. A join waits only for work that is known to end soon.
// - Work that may block on the world outside (a disk or network share that
//   does not answer, the sound server) is waited for at most a bound,
//   joinFor(), and then handed to the reaper, release(): from then on the
//   reaper owns the thread and joins it once it ends. Only a thread that holds
//   nothing but what it owns itself (values moved into it, state it shares
//   through a shared_ptr) may be released.
// - Work that owns everything it touches and that nobody waits for (freeing a
//   large value, say) starts released: startReleased().
// - When the program ends, main() gives the reaper a bound, reapAtExit(): the
//   threads still running after it are not joined, and the process ends at
//   once (no static destructor runs under them).
//
// The helpers built on it: BackgroundTask (one job, done() on the owner's
// thread), BoundedWorker (jobs in order, each waited for within a bound),
// DisposeInBackground (a value freed on a thread of its own).
class OwnedThread {
public:
    using Work = std::function<void()>;

    OwnedThread() = default;
    // Starts `work` on a new thread (named `name`, a literal, in debuggers and
    // `top`). Throws std::system_error when no thread can be had.
    explicit OwnedThread(Work work, const char *name = nullptr);
    // Joins the thread (see the rule above).
    ~OwnedThread();
    OwnedThread(OwnedThread &&other) noexcept = default;
    // Joins the thread this one held before taking `other`'s.
    OwnedThread &operator=(OwnedThread &&other) noexcept;
    OwnedThread(const OwnedThread &) = delete;
    OwnedThread &operator=(const OwnedThread &) = delete;

    // True from the start until join() or release().
    bool isOwned() const { return m_thread.joinable(); }
    // True once the work has returned and what it held is gone.
    bool isFinished() const;
    // Waits until the work has returned and what it held is gone; the thread
    // itself may still be ending. Returns at once when none is held.
    void waitFinished() const;
    void join();
    // Joins when the work ends within `bound`; true when joined (or none held).
    bool joinFor(std::chrono::milliseconds bound);
    // Hands the thread to the reaper; this object then holds none.
    void release();

    // Starts `work` on a thread the reaper owns from the start. False when no
    // thread can be had: `work` did not run, and what it held is gone.
    static bool startReleased(Work work, const char *name = nullptr);
    // Threads handed to the reaper that have not ended yet.
    static int releasedRunning();
    // Joins the released threads that end within `bound`; true when none is
    // left running.
    static bool reap(std::chrono::milliseconds bound);
    // For the end of main(): reap(bound), and when a thread is still running
    // then, ends the process with `exitCode` at once. Returns `exitCode`.
    static int reapAtExit(std::chrono::milliseconds bound, int exitCode);
    // Ends the process with `exitCode` at once, without a destructor more: for
    // an owner whose thread does not stop, when what it uses must not go.
    [[noreturn]] static void endProcess(int exitCode);

private:
    struct Done;

    std::shared_ptr<Done> m_done;
    std::thread m_thread;
};
