#pragma once

#include "core/backgroundtask.h"
#include "playlist/filesignature.h"
#include "playlist/playlisttidy.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <QObject>

class PlaylistFile;

// Counts, on a worker thread, the repeats and the missing files of the
// playlist as it was last loaded, so that the list's menu can tell whether a
// tidy-up has anything to take out without reading a long list on the
// window's thread. The counts are kept with the state of the file they are of.
class TidyCensus : public QObject {
    Q_OBJECT

public:
    explicit TidyCensus(QObject *parent = nullptr);
    // Stops a count that still runs and waits for it.
    ~TidyCensus() override;

    // Starts counting `playlist` (left alone but for its path until finished()),
    // unless a count runs already; false when none was started. A file
    // changed since it was loaded is not counted.
    bool start(const PlaylistFile &playlist);
    bool isRunning() const { return m_task.isRunning(); }
    // Stops a count and waits at most `bound` for it; true when none runs.
    bool stop(std::chrono::milliseconds bound);
    // The last counts of the file whose state is `file`, if any.
    std::optional<PlaylistTidy::Counts> countsOf(const FileSignature &file) const;

Q_SIGNALS:
    void finished();

private:
    void taken();

    std::atomic<bool> m_cancel{false};
    FileSignature m_counting;
    // Written by the worker, read once its thread has ended.
    std::optional<PlaylistTidy::Counts> m_result;
    std::optional<PlaylistTidy::Counts> m_counts;
    FileSignature m_countsOf;
    // Last, so that it is gone (the worker waited for) before what the worker writes.
    BackgroundTask m_task;
};
