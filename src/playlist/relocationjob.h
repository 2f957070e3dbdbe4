#pragma once

#include "core/backgroundtask.h"
#include "playlist/movedfilefinder.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <QObject>
#include <utility>

class PlaylistFile;

// Looks for the playlist's missing entries under a folder (MovedFileFinder) on
// a worker thread, so that the window goes on repainting through a walk of a
// large tree, and hands the result to the thread that owns the job.
class RelocationJob : public QObject {
    Q_OBJECT

public:
    explicit RelocationJob(QObject *parent = nullptr);
    // Stops a walk that is still running and waits for it.
    ~RelocationJob() override;

    // Starts looking under `folder` for every entry of `entries` whose path
    // names nothing. False, doing nothing, while a search runs.
    bool start(const QByteArray &folder, NameList entries);
    // The same for every entry of `playlist`, read on the worker: a long list
    // costs the window nothing. The playlist must not change until finished().
    bool start(const QByteArray &folder, const PlaylistFile &playlist);
    // True from start() until finished() is emitted.
    bool isRunning() const { return m_task.isRunning(); }
    // Stops the walk and waits at most `bound` for the worker to end; true
    // when it has.
    bool stop(std::chrono::milliseconds bound);
    // For tests: runs on the worker before the walk.
    void setWorkerHook(std::function<void()> hook) { m_workerHook = std::move(hook); }
    // Once finished() was emitted: the entries searched and what the search
    // found, or what the worker raised.
    NameList takeEntries() { return std::exchange(m_entries, NameList()); }
    Relocation takeResult();

Q_SIGNALS:
    void finished();

private:
    bool startSearch(const QByteArray &folder, const PlaylistFile *playlist);
    void search(const QByteArray &folder);

    std::atomic<bool> m_cancel{false};
    std::function<void()> m_workerHook;
    // Read by the worker while it runs; the result and failure are written by
    // it and read once its thread has ended.
    NameList m_entries;
    std::optional<Relocation> m_result;
    std::exception_ptr m_failure;
    // Last, so that it is gone (the worker waited for) before what the worker reads and writes.
    BackgroundTask m_task;
};
