#include "core/backgroundtask.h"

#include <atomic>
#include <QThread>

BackgroundTask::BackgroundTask(QObject *parent) : QObject(parent) {}

BackgroundTask::~BackgroundTask()
{
    if (m_thread)
        m_thread->wait();
}

bool BackgroundTask::start(std::function<void()> work)
{
    if (m_thread)
        return false;
    const auto run = [this, work = std::move(work)] {
        work();
        QMetaObject::invokeMethod(this, &BackgroundTask::workerDone, Qt::QueuedConnection);
    };
    auto started = std::make_shared<std::atomic<bool>>(false);
    m_thread.reset(QThread::create([run, started] {
        *started = true;
        run();
    }));
    m_thread->start();
    if (!m_thread->isRunning() && !*started)
        run();
    return true;
}

void BackgroundTask::workerDone()
{
    m_thread->wait();
    m_thread.reset();
    Q_EMIT done();
}
