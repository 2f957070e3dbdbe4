#pragma once

#include "core/ownedthread.h"

#include <functional>
#include <QObject>

// Runs one piece of work at a time on a thread of its own (an OwnedThread),
// and says so on the thread that owns it once the work is done and what it
// held is gone (the thread's own end is waited for on another thread). Where
// no thread can be had (no memory left for its stack, say), the work runs on
// the caller's thread; done() still comes from the event loop. The work may
// use its owner's data: the owner stops it (a cancel flag the work looks at)
// before this object, and what the work uses, goes.
class BackgroundTask : public QObject {
    Q_OBJECT

public:
    explicit BackgroundTask(QObject *parent = nullptr);
    // Joins work that is still running.
    ~BackgroundTask() override;

    // Starts `work`; false, doing nothing, while earlier work runs.
    bool start(std::function<void()> work);
    // True from start() until done() is emitted.
    bool isRunning() const { return m_running; }
    // Waits at most `bound` for running work to end; true when none runs then.
    // done() still follows from the event loop.
    bool waitFor(std::chrono::milliseconds bound) { return m_thread.joinFor(bound); }

Q_SIGNALS:
    void done();

private:
    void workerDone();

    bool m_running = false;
    OwnedThread m_thread;
};
