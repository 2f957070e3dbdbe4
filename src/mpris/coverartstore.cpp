/*
 * Runs one picture write at a time on a background task and reports each finished one through
 * stored(). A request made during a write goes into a single waiting slot, which written() empties
 * when the task is done. The result members are shared with the worker, so they are read only
 * between runs.
 */
#include "mpris/coverartstore.h"

#include "core/backgroundtask.h"
#include "core/ownedthread.h"
#include "mpris/coverartcache.h"

#include <utility>

CoverArtStore::CoverArtStore(QString folder, QObject *parent)
    : QObject(parent), m_folder(std::move(folder)), m_task(new BackgroundTask(this))
{
    connect(m_task, &BackgroundTask::done, this, &CoverArtStore::written);
}

// The worker writes into this object's members: it goes first.
CoverArtStore::~CoverArtStore()
{
    if (!m_task->waitFor(closingBound))
        OwnedThread::endProcess(0);
    delete m_task;
}

void CoverArtStore::store(QByteArray image, QByteArray type, quint64 track)
{
    Picture picture{std::move(image), std::move(type), track};
    // A waiting picture that is replaced here gets no stored() signal.
    if (m_task->isRunning())
        m_waiting = std::move(picture);
    else
        start(std::move(picture));
}

void CoverArtStore::start(Picture picture)
{
    m_task->start([this, picture = std::move(picture)] {
        m_writtenFile = CoverArtCache(m_folder).store(picture.image, picture.type);
        m_writtenTrack = picture.track;
    });
}

void CoverArtStore::written()
{
    // Both results are taken before start() below, whose worker overwrites them.
    const quint64 track = m_writtenTrack;
    const QString file = std::exchange(m_writtenFile, {});
    if (m_waiting) {
        start(std::move(*m_waiting));
        m_waiting.reset();
    }
    Q_EMIT stored(track, file);
}
