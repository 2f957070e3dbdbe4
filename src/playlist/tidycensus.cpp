#include "playlist/tidycensus.h"

#include "core/apperror.h"
#include "playlist/playlistfile.h"

#include <memory>

TidyCensus::TidyCensus(QObject *parent) : QObject(parent)
{
    connect(&m_task, &BackgroundTask::done, this, &TidyCensus::taken);
}

TidyCensus::~TidyCensus()
{
    m_cancel = true;
}

bool TidyCensus::start(const PlaylistFile &playlist)
{
    if (m_task.isRunning())
        return false;
    std::shared_ptr<FileHandle> file;
    try {
        file = std::make_shared<FileHandle>(playlist.openUnchanged());
    } catch (const EInOutError &) {
        return false; // the window reads the list again before it offers anything
    }
    m_cancel = false;
    m_result.reset();
    m_counting = playlist.signature();
    const qsizetype lines = playlist.lineCount();
    return m_task.start([this, &playlist, file, lines] {
        try {
            m_result = PlaylistTidy::count(playlist, *file, lines, {}, &m_cancel);
        } catch (...) {
            m_result.reset(); // stopped, or the file could not be read: nothing is known
        }
    });
}

bool TidyCensus::stop(std::chrono::milliseconds bound)
{
    m_cancel = true;
    return m_task.waitFor(bound);
}

void TidyCensus::taken()
{
    if (m_result) {
        m_counts = m_result;
        m_countsOf = m_counting;
    }
    Q_EMIT finished();
}

std::optional<PlaylistTidy::Counts> TidyCensus::countsOf(const FileSignature &file) const
{
    if (m_counts && m_countsOf == file)
        return m_counts;
    return std::nullopt;
}
