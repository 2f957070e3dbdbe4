#pragma once

#include "playlist/playlistfile.h"

#include <chrono>
#include <functional>
#include <memory>
#include <QObject>

class BoundedWorker;

// Flushes the playlist's appends to the disk (fdatasync) on a thread of its
// own, one after another in the order they were written, so that the window
// never waits for the disk; flushed() then says on the owner's thread which
// append is on the disk, or why it could not be put there.
class AppendFlusher : public QObject {
    Q_OBJECT

public:
    explicit AppendFlusher(QObject *parent = nullptr);
    // A flush still running goes on without this object (see BoundedWorker):
    // the disk may not answer.
    ~AppendFlusher() override;

    // Queues the flush of what PlaylistFile::appendUnflushed() wrote; nothing
    // for an invalid file.
    void flush(PlaylistFile::Unflushed unflushed);
    // Appends queued whose flushed() has not been emitted yet.
    int pending() const { return m_pending; }
    // Waits at most `bound` for the flushes queued so far; true when all have
    // returned. flushed() still follows from the event loop.
    bool waitFor(std::chrono::milliseconds bound);

    // For tests: runs on the worker before each flush.
    void setWorkerHook(std::function<void()> hook) { m_workerHook = std::move(hook); }

Q_SIGNALS:
    // `errnum` is 0 when the append numbered `number` is on the disk.
    void flushed(quint64 number, int errnum);

private:
    struct Reply;
    void report(quint64 number, int errnum);

    int m_pending = 0;
    std::function<void()> m_workerHook;
    // Shared with the worker, which may outlive this object.
    std::shared_ptr<Reply> m_reply;
    std::unique_ptr<BoundedWorker> m_worker;
};
