#pragma once

#include "core/backgroundtask.h"

#include <chrono>
#include <exception>
#include <QByteArray>
#include <QObject>

class PlaylistFile;

// Copies the playlist out as an .m3u8 file (WritePlaylistM3u8) on a worker
// thread, reading the playlist's lines there too, so that the window goes on
// repainting while a long list is written. The playlist must not change while
// the job runs: its owner lets no edit of the list through until finished().
class PlaylistExportJob : public QObject {
    Q_OBJECT

public:
    explicit PlaylistExportJob(QObject *parent = nullptr);
    ~PlaylistExportJob() override;

    // Writes every entry of `playlist` to `target`. False, doing nothing,
    // while an earlier export runs.
    bool start(const PlaylistFile &playlist, const QByteArray &target);
    // True from start() until finished() is emitted.
    bool isRunning() const { return m_task.isRunning(); }
    // Waits at most `bound` for the worker to end; true when it has.
    bool stop(std::chrono::milliseconds bound) { return m_task.waitFor(bound); }
    // Once finished() was emitted: how many entries were left out, or what the
    // worker raised (the read of the playlist or the write of the file).
    qsizetype takeResult();

Q_SIGNALS:
    void finished();

private:
    // Written by the worker, read once its thread has ended.
    qsizetype m_leftOut = 0;
    std::exception_ptr m_failure;
    // Last, so that it is gone (the worker waited for) before what the worker writes.
    BackgroundTask m_task;
};
