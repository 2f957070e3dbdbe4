#include "core/backgroundtask.h"

#include "core/disposal.h"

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

// The work has returned when this runs, but its thread may not have ended:
// on its way out the C library hands back to the system the memory the work
// freed, tens of milliseconds after a list of millions of entries. Another
// thread waits for that end, so that the owner's thread does not.
void BackgroundTask::workerDone()
{
    m_thread.waitFinished();
    if (m_thread.isOwned())
        DisposeInBackground(std::move(m_thread));
    m_running = false;
    Q_EMIT done();
}
