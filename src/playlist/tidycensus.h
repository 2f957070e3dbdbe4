#pragma once

#include "core/backgroundtask.h"
#include "playlist/filesignature.h"
#include "playlist/playlisttidy.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <QObject>

class PlaylistFile;
class TidyTally;

// Counts, on a worker thread, the repeats and the missing files of the
// playlist, so that the list's menu can tell whether a tidy-up has anything
// to take out without reading a long list on the window's thread. The counts
// are kept with the state of the file they are of, brought on over the lines
// this program appends as they come, and counted again from the start only
// for a file in another state (changed by anyone else, or rewritten).
class TidyCensus : public QObject {
    Q_OBJECT

public:
    // `isGone` is for tests; by default MissingFileCheck::isGone.
    explicit TidyCensus(QObject *parent = nullptr, PlaylistTidy::GoneTest isGone = {});
    // Stops a count that still runs and waits for it.
    ~TidyCensus() override;

    // Starts counting `playlist` as it was last loaded or written (its path is
    // all that is used, and only now), unless its counts are known or on their
    // way; true when a count from its first line was started. A file changed
    // since it was loaded is not counted.
    bool start(const PlaylistFile &playlist);
    // `playlist` has just appended lines to the file that was in the state
    // `before`: counts kept of that state are brought on over the new lines.
    void appended(const PlaylistFile &playlist, const FileSignature &before);
    bool isRunning() const { return m_task.isRunning(); }
    // Stops a count and waits at most `bound` for it; true when none runs.
    bool stop(std::chrono::milliseconds bound);
    // The last counts of the file whose state is `file`, if any.
    std::optional<PlaylistTidy::Counts> countsOf(const FileSignature &file) const;

Q_SIGNALS:
    // A count ended, with or without an answer.
    void finished();

private:
    // A state of the file, and the offset its lines end at.
    struct FileState {
        FileSignature signature;
        qint64 end = 0;
    };

    void countOn();
    void taken();

    PlaylistTidy::GoneTest m_isGone;
    std::atomic<bool> m_cancel{false};
    // The counts so far and what they are of; made, and used, by the worker
    // alone while it runs.
    std::unique_ptr<TidyTally> m_tally;
    std::optional<FileSignature> m_talliedOf;
    // The state the file reached through this program's appends since the
    // state the tally started from: the count goes on towards it.
    std::optional<FileState> m_goal;
    FileState m_counting; // the goal of the count that runs
    // Written by the worker, read once its thread has ended.
    bool m_failed = false;
    // Last, so that it is gone (the worker waited for) before what the worker writes.
    BackgroundTask m_task;
};
