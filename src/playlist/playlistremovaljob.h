#pragma once

#include "core/backgroundtask.h"
#include "playlist/playlistfile.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <QObject>

// Writes the playlist without one of its lines (PlaylistFile::writeWithout) on
// a worker thread, so that deleting from a long list never stops the window,
// and hands the result to the thread that owns the job.
class PlaylistRemovalJob : public QObject {
    Q_OBJECT

public:
    // Files smaller than this are rewritten at once, on the caller's thread:
    // they take a few milliseconds.
    static constexpr qint64 defaultBackgroundBytes = qint64(4) << 20;

    // Destroying the job stops a removal that is still being written (the
    // playlist stays as it was) and waits for it.
    explicit PlaylistRemovalJob(QObject *parent = nullptr);
    ~PlaylistRemovalJob() override;

    // Whether a removal from a file of `bytes` bytes goes to the worker.
    bool runsInBackground(qint64 bytes) const { return bytes >= m_backgroundBytes; }
    void setBackgroundBytes(qint64 bytes) { m_backgroundBytes = bytes; }

    // Starts writing `file` (in PlaylistFile::beginRemoval(), and left alone but
    // for readEntry() and isUnchanged() until finished()) without line `index`.
    // False, doing nothing, while a removal runs.
    bool start(const PlaylistFile &file, qsizetype index);
    // The same for any rewrite of a file in beginRemoval(): `write` runs on
    // the worker, with the flag stop() sets, and gives the replacement.
    using Write = std::function<PlaylistFile::Replacement(const std::atomic<bool> *cancel)>;
    bool start(Write write);
    // True from start() until finished() is emitted.
    bool isRunning() const { return m_task.isRunning(); }
    // Stops the writing (the playlist stays as it was, takeResult() raises)
    // and waits at most `bound` for the worker to end; true when it has.
    bool stop(std::chrono::milliseconds bound);
    // Once finished() was emitted: the replacement, or what the worker raised.
    PlaylistFile::Replacement takeResult();

    // For tests: runs on the worker before the file is written.
    void setWorkerHook(std::function<void()> hook) { m_workerHook = std::move(hook); }

Q_SIGNALS:
    void finished();

private:
    qint64 m_backgroundBytes = defaultBackgroundBytes;
    std::function<void()> m_workerHook;
    std::atomic<bool> m_cancel{false};
    // Written by the worker, read once its thread has ended.
    std::optional<PlaylistFile::Replacement> m_result;
    std::exception_ptr m_failure;
    // Last, so that it is gone (the worker waited for) before what the worker writes.
    BackgroundTask m_task;
};
