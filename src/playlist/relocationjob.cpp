#include "playlist/relocationjob.h"

#include <QThread>
#include <utility>

RelocationJob::RelocationJob(QObject *parent) : QObject(parent) {}

RelocationJob::~RelocationJob()
{
    m_cancel = true;
    if (m_thread)
        m_thread->wait();
}

bool RelocationJob::start(const QByteArray &folder, QList<QByteArray> entries)
{
    if (m_thread)
        return false;
    m_entries = std::move(entries);
    m_result.reset();
    m_failure = nullptr;
    m_cancel = false;
    auto started = std::make_shared<std::atomic<bool>>(false);
    m_thread.reset(QThread::create([this, folder, started] {
        *started = true;
        search(folder);
    }));
    m_thread->start();
    // Without a thread (no memory left for its stack, say) the search runs
    // here; finished() still comes from the event loop.
    if (!m_thread->isRunning() && !*started)
        search(folder);
    return true;
}

void RelocationJob::search(const QByteArray &folder)
{
    try {
        MovedFileFinder finder(folder);
        finder.setCancelFlag(&m_cancel);
        m_result = finder.find(m_entries, MovedFileFinder::missingEntries(m_entries));
    } catch (...) {
        m_failure = std::current_exception();
    }
    QMetaObject::invokeMethod(this, &RelocationJob::workerDone, Qt::QueuedConnection);
}

void RelocationJob::workerDone()
{
    m_thread->wait();
    m_thread.reset();
    Q_EMIT finished();
}

Relocation RelocationJob::takeResult()
{
    if (const std::exception_ptr failure = std::exchange(m_failure, nullptr))
        std::rethrow_exception(failure);
    Relocation relocation = std::move(*m_result);
    m_result.reset();
    return relocation;
}
