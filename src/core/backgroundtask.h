#pragma once

#include <functional>
#include <memory>
#include <QObject>

class QThread;

// Runs one piece of work at a time on a thread of its own, and says so on the
// thread that owns it once the work is done and its thread has ended. Where no
// thread can be had (no memory left for its stack, say), the work runs on the
// caller's thread; done() still comes from the event loop.
class BackgroundTask : public QObject {
    Q_OBJECT

public:
    explicit BackgroundTask(QObject *parent = nullptr);
    // Waits for work that is still running.
    ~BackgroundTask() override;

    // Starts `work`; false, doing nothing, while earlier work runs.
    bool start(std::function<void()> work);
    // True from start() until done() is emitted.
    bool isRunning() const { return m_thread != nullptr; }

Q_SIGNALS:
    void done();

private:
    void workerDone();

    std::unique_ptr<QThread> m_thread;
};
