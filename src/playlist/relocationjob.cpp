/*
 * Runs one search at a time on a worker and keeps its outcome, a result or an exception, until the
 * owner collects it. The plain members need no lock because the two threads use them in turn: the
 * owner before the start and after finished(), the worker in between. The cancel flag is atomic
 * since it is set mid-run.
 */
#include "playlist/relocationjob.h"

#include "playlist/playlistfile.h"

#include <utility>

RelocationJob::RelocationJob(QObject *parent) : QObject(parent)
{
    connect(&m_task, &BackgroundTask::done, this, &RelocationJob::finished);
}

RelocationJob::~RelocationJob()
{
    m_cancel = true;
}

bool RelocationJob::start(const QByteArray &folder, NameList entries)
{
    if (m_task.isRunning())
        return false;
    m_entries = std::move(entries);
    return startSearch(folder, nullptr);
}

bool RelocationJob::start(const QByteArray &folder, const PlaylistFile &playlist)
{
    if (m_task.isRunning())
        return false;
    // If the read fails, takeEntries() then gives an empty list, not the previous search's.
    m_entries.clear();
    return startSearch(folder, &playlist);
}

bool RelocationJob::startSearch(const QByteArray &folder, const PlaylistFile *playlist)
{
    m_result.reset();
    m_failure = nullptr;
    // An earlier stop() leaves the flag set, which would end this walk too.
    m_cancel = false;
    return m_task.start([this, folder, playlist, hook = m_workerHook] {
        if (hook)
            hook();
        if (playlist) {
            try {
                m_entries = playlist->readAllEntriesPacked();
            } catch (...) {
                m_failure = std::current_exception();
                return;
            }
        }
        search(folder);
    });
}

bool RelocationJob::stop(std::chrono::milliseconds bound)
{
    m_cancel = true;
    return m_task.waitFor(bound);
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
}

Relocation RelocationJob::takeResult()
{
    if (const std::exception_ptr failure = std::exchange(m_failure, nullptr))
        std::rethrow_exception(failure);
    Relocation relocation = std::move(*m_result);
    // A moved-from optional still holds a value, so it is emptied explicitly.
    m_result.reset();
    return relocation;
}
