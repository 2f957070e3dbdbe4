/*
 * Runs one rewrite of the playlist at a time on the worker of m_task. Both start() forms end in
 * the one taking a Write, which clears the last outcome and passes m_cancel to the writer. The
 * worker stores a replacement or an exception, and takeResult() hands it over after finished().
 */
#include "playlist/playlistremovaljob.h"

#include <utility>

PlaylistRemovalJob::PlaylistRemovalJob(QObject *parent) : QObject(parent)
{
    connect(&m_task, &BackgroundTask::done, this, &PlaylistRemovalJob::finished);
}

PlaylistRemovalJob::~PlaylistRemovalJob()
{
    m_cancel = true;
}

bool PlaylistRemovalJob::stop(std::chrono::milliseconds bound)
{
    m_cancel = true;
    return m_task.waitFor(bound);
}

bool PlaylistRemovalJob::start(const PlaylistFile &file, qsizetype index)
{
    // The file is held by reference and must outlive the worker's run; the index is copied.
    return start([&file, index](const std::atomic<bool> *cancel) {
        return file.writeWithout(index, cancel);
    });
}

bool PlaylistRemovalJob::start(Write write)
{
    if (m_task.isRunning())
        return false;
    m_result.reset();
    m_failure = nullptr;
    m_cancel = false;
    return m_task.start([this, write = std::move(write), hook = m_workerHook] {
        try {
            if (hook)
                hook();
            m_result = write(&m_cancel);
        } catch (...) {
            m_failure = std::current_exception();
        }
    });
}

PlaylistFile::Replacement PlaylistRemovalJob::takeResult()
{
    if (const std::exception_ptr failure = std::exchange(m_failure, nullptr))
        std::rethrow_exception(failure);
    // Valid once for each finished rewrite, as the result is moved out.
    PlaylistFile::Replacement replacement = std::move(*m_result);
    m_result.reset();
    return replacement;
}
