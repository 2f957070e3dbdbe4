#pragma once

#include "core/backgroundtask.h"
#include "core/filehandle.h"
#include "playlist/playlistfile.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <QObject>

// Reads the lines of a long playlist (PlaylistFile::readLines) on a worker
// thread, so that loading millions of entries never stops the window, and
// hands them to the thread that owns the job.
class PlaylistLoadJob : public QObject {
    Q_OBJECT

public:
    // Files smaller than this are read at once, on the caller's thread: they
    // take a few milliseconds.
    static constexpr qint64 defaultBackgroundBytes = qint64(4) << 20;

    // Destroying the job stops a read that is still running and waits for it.
    explicit PlaylistLoadJob(QObject *parent = nullptr);
    ~PlaylistLoadJob() override;

    // Whether a file of `bytes` bytes is read on the worker.
    bool runsInBackground(qint64 bytes) const { return bytes >= m_backgroundBytes; }
    void setBackgroundBytes(qint64 bytes) { m_backgroundBytes = bytes; }

    // Starts reading `file` (from playlist.openToLoad()); `playlist` stays
    // until finished(). False, doing nothing, while a read runs.
    bool start(const PlaylistFile &playlist, FileHandle file, QList<PlaylistFile::Lookup> lookups);
    // True from start() until finished() is emitted.
    bool isRunning() const { return m_task.isRunning(); }
    // Stops the read (takeResult() then raises) and waits at most `bound` for
    // the worker to end; true when it has.
    bool stop(std::chrono::milliseconds bound);
    // Once finished() was emitted: the lines, or what the worker raised.
    PlaylistFile::Lines takeResult();

    // For tests: runs on the worker before the file is read.
    void setWorkerHook(std::function<void()> hook) { m_workerHook = std::move(hook); }

Q_SIGNALS:
    void finished();

private:
    qint64 m_backgroundBytes = defaultBackgroundBytes;
    std::function<void()> m_workerHook;
    std::atomic<bool> m_cancel{false};
    // Written by the worker, read once its thread has ended.
    std::optional<PlaylistFile::Lines> m_result;
    std::exception_ptr m_failure;
    // Last, so that it is gone (the worker waited for) before what the worker writes.
    BackgroundTask m_task;
};
