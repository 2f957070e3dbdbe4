#include "playlist/playlistexportjob.h"

#include "playlist/playlistexport.h"
#include "playlist/playlistfile.h"

#include <utility>

PlaylistExportJob::PlaylistExportJob(QObject *parent) : QObject(parent)
{
    connect(&m_task, &BackgroundTask::done, this, &PlaylistExportJob::finished);
}

PlaylistExportJob::~PlaylistExportJob() = default;

bool PlaylistExportJob::start(const PlaylistFile &playlist, const QByteArray &target)
{
    if (m_task.isRunning())
        return false;
    m_leftOut = 0;
    m_failure = nullptr;
    // The entries are read, written and freed on the worker: a list of
    // millions of paths costs the window nothing.
    return m_task.start([this, &playlist, target] {
        try {
            m_leftOut = WritePlaylistM3u8(target, playlist.readAllEntries());
        } catch (...) {
            m_failure = std::current_exception();
        }
    });
}

qsizetype PlaylistExportJob::takeResult()
{
    if (const std::exception_ptr failure = std::exchange(m_failure, nullptr))
        std::rethrow_exception(failure);
    return m_leftOut;
}
