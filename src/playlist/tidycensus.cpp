#include "playlist/tidycensus.h"

#include "core/apperror.h"
#include "core/disposal.h"
#include "core/filehandle.h"
#include "playlist/playlistfile.h"
#include "playlist/tidytally.h"

#include <utility>

TidyCensus::TidyCensus(QObject *parent, PlaylistTidy::GoneTest isGone)
    : QObject(parent), m_isGone(std::move(isGone))
{
    connect(&m_task, &BackgroundTask::done, this, &TidyCensus::taken);
}

TidyCensus::~TidyCensus()
{
    m_cancel = true;
}

bool TidyCensus::start(const PlaylistFile &playlist)
{
    const FileSignature &now = playlist.signature();
    if (m_goal && m_goal->signature == now) {
        // Known, or on its way through appends.
        if (!m_task.isRunning() && m_talliedOf != now)
            countOn();
        return false;
    }
    if (m_task.isRunning() || m_talliedOf == now)
        return false;
    std::shared_ptr<FileHandle> file;
    try {
        file = std::make_shared<FileHandle>(playlist.openUnchanged());
    } catch (const EInOutError &) {
        return false; // the window reads the list again before it offers anything
    }
    m_talliedOf.reset();
    m_goal = FileState{now, playlist.byteSize()};
    m_counting = *m_goal;
    m_cancel = false;
    m_failed = false;
    // The tally's table is made, and the one of another state freed, on the
    // worker: at ten million lines either takes a while.
    m_task.start(
        [this, file, path = playlist.path(), lines = playlist.lineCount(), end = m_counting.end] {
            try {
                m_tally.reset();
                m_tally = std::make_unique<TidyTally>(std::move(*file), path, lines);
                m_tally->countTo(end, m_isGone, &m_cancel);
            } catch (...) {
                m_failed = true; // stopped, or the file could not be read: nothing is known
            }
        });
    return true;
}

void TidyCensus::appended(const PlaylistFile &playlist, const FileSignature &before)
{
    if (!m_goal || !(m_goal->signature == before)) {
        m_goal.reset(); // the tally stays of use only for the state it counted
        return;
    }
    m_goal = FileState{playlist.signature(), playlist.byteSize()};
    if (!m_task.isRunning())
        countOn();
}

// Counts from where the tally ended to the goal, on the worker.
void TidyCensus::countOn()
{
    m_cancel = false;
    m_failed = false;
    m_counting = *m_goal;
    m_talliedOf.reset();
    m_task.start([this, tally = m_tally.get(), end = m_counting.end] {
        try {
            tally->countTo(end, m_isGone, &m_cancel);
        } catch (...) {
            m_failed = true; // stopped, or the file could not be read: nothing is known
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
    if (m_failed) {
        DisposeInBackground(std::move(m_tally));
        m_goal.reset();
    } else {
        m_talliedOf = m_counting.signature;
        // Lines appended while it counted are counted next.
        if (m_goal && m_goal->end != m_counting.end && !m_cancel) {
            countOn();
            return;
        }
    }
    Q_EMIT finished();
}

std::optional<PlaylistTidy::Counts> TidyCensus::countsOf(const FileSignature &file) const
{
    if (m_task.isRunning() || !m_talliedOf || !(*m_talliedOf == file))
        return std::nullopt;
    return m_tally->counts();
}
