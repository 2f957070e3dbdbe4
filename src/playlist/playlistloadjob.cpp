/*
 * Runs one playlist read at a time on the worker of m_task and keeps its lines or its exception
 * for the owner. start() empties both before handing over the work, the task's done signal is
 * passed on as finished(), and takeResult() then moves the outcome out. While a read runs, stop()
 * reaches it through m_cancel.
 */
#include "playlist/playlistloadjob.h"

#include <memory>
#include <utility>

PlaylistLoadJob::PlaylistLoadJob(QObject *parent) : QObject(parent)
{
    connect(&m_task, &BackgroundTask::done, this, &PlaylistLoadJob::finished);
}

PlaylistLoadJob::~PlaylistLoadJob()
{
    m_cancel = true;
}

bool PlaylistLoadJob::stop(std::chrono::milliseconds bound)
{
    m_cancel = true;
    return m_task.waitFor(bound);
}

bool PlaylistLoadJob::start(const PlaylistFile &playlist, FileHandle file,
                            QList<PlaylistFile::Lookup> lookups)
{
    if (m_task.isRunning())
        return false;
    m_result.reset();
    m_failure = nullptr;
    m_cancel = false;
    // The worker owns the file, so that it is closed on the worker too.
    auto opened = std::make_shared<FileHandle>(std::move(file));
    return m_task.start(
        [this, &playlist, opened, lookups = std::move(lookups), hook = m_workerHook]() mutable {
            try {
                if (hook)
                    hook();
                m_result = playlist.readLines(*opened, lookups, &m_cancel);
            } catch (...) {
                m_failure = std::current_exception();
            }
            // Reached after a failure too, since the catch above lets nothing out.
            opened.reset();
        });
}

PlaylistFile::Lines PlaylistLoadJob::takeResult()
{
    if (const std::exception_ptr failure = std::exchange(m_failure, nullptr))
        std::rethrow_exception(failure);
    // With no failure, m_result must hold lines here, so take them once for each finished read.
    PlaylistFile::Lines lines = std::move(*m_result);
    m_result.reset();
    return lines;
}
