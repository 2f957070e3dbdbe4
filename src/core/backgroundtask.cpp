/*
 * Runs the work on a thread whose last step queues workerDone() to the owner's event loop, where
 * the thread is joined and done() goes out.
 */
#include "core/backgroundtask.h"

#include <system_error>

BackgroundTask::BackgroundTask(QObject *parent) : QObject(parent) {}

BackgroundTask::~BackgroundTask() = default;

bool BackgroundTask::start(std::function<void()> work)
{
    if (m_running)
        return false;
    m_running = true;
    const auto run = [this, work = std::move(work)] {
        work();
        QMetaObject::invokeMethod(this, &BackgroundTask::workerDone, Qt::QueuedConnection);
    };
    try {
        m_thread = OwnedThread(run, "background task");
    } catch (const std::system_error &) {
        run();
    }
    return true;
}

void BackgroundTask::workerDone()
{
    m_thread.join();
    // Cleared before done() goes out, so a slot may call start() again at once.
    m_running = false;
    Q_EMIT done();
}
