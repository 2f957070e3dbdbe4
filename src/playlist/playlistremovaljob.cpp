#include "playlist/playlistremovaljob.h"

#include <atomic>
#include <QThread>
#include <utility>

PlaylistRemovalJob::PlaylistRemovalJob(QObject *parent) : QObject(parent) {}

PlaylistRemovalJob::~PlaylistRemovalJob()
{
    if (m_thread)
        m_thread->wait();
}

bool PlaylistRemovalJob::start(const PlaylistFile &file, qsizetype index)
{
    if (m_thread)
        return false;
    m_result.reset();
    m_failure = nullptr;
    auto started = std::make_shared<std::atomic<bool>>(false);
    const auto write = [this, &file, index, hook = m_workerHook] {
        try {
            if (hook)
                hook();
            m_result = file.writeWithout(index);
        } catch (...) {
            m_failure = std::current_exception();
        }
        QMetaObject::invokeMethod(this, &PlaylistRemovalJob::workerDone, Qt::QueuedConnection);
    };
    m_thread.reset(QThread::create([write, started] {
        *started = true;
        write();
    }));
    m_thread->start();
    // Without a thread (no memory left for its stack, say) the file is written
    // here; finished() still comes from the event loop.
    if (!m_thread->isRunning() && !*started)
        write();
    return true;
}

void PlaylistRemovalJob::workerDone()
{
    m_thread->wait();
    m_thread.reset();
    Q_EMIT finished();
}

PlaylistFile::Replacement PlaylistRemovalJob::takeResult()
{
    if (const std::exception_ptr failure = std::exchange(m_failure, nullptr))
        std::rethrow_exception(failure);
    PlaylistFile::Replacement replacement = std::move(*m_result);
    m_result.reset();
    return replacement;
}
