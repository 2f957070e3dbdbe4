#pragma once

#include "core/filehandle.h"
#include "playlist/playlistlinereader.h"
#include "playlist/playlisttidy.h"
#include "playlist/repeatindex.h"

#include <atomic>
#include <QByteArray>
#include <QtGlobal>

// What each tidy-up would take out of a playlist file, counted from its first
// line up to a given end and brought on over lines appended later, without
// reading again what was counted: the repeats are told by a RepeatIndex kept
// over the file, the missing files by asking the disk (a long stretch shared
// out among a few helper threads, joined before countTo() returns). It
// touches nothing but the file it holds, so it may run on another thread.
class TidyTally {
public:
    // `file`: the playlist open for reading (the lines counted are read back
    // from it); `lines`: about how many lines it has; `path` names it in errors.
    TidyTally(FileHandle file, const QByteArray &path, qsizetype lines);

    // Counts the lines from the end of the last count up to the offset `end`
    // (the file's size when these lines were written). A line that `end` cuts
    // off without its '\n' is counted as the last line, and once its '\n' was
    // appended it is not counted again. Raises EInOutError when the file
    // cannot be read, does not go on from where the count ended, or `cancel`
    // is set on the way: the tally is no longer of use then.
    void countTo(qint64 end, const PlaylistTidy::GoneTest &isGone,
                 const std::atomic<bool> *cancel = nullptr);
    const PlaylistTidy::Counts &counts() const { return m_counts; }
    // The offset up to which the lines are counted.
    qint64 end() const { return m_end; }
    // Bytes the count holds on to.
    size_t heldBytes() const { return m_repeats.tableBytes(); }

private:
    bool countRepeats(qint64 end, const std::atomic<bool> *cancel);
    void lookUp(const PlaylistLineReader::Line &line, size_t hash,
                const PlaylistLineReader &reader);
    void passLineEnd();

    FileHandle m_file;
    QByteArray m_path;
    RepeatIndex m_repeats;
    PlaylistTidy::Counts m_counts;
    qint64 m_end = 0;
    bool m_endsInsideLine = false; // the last line counted had no '\n' yet
};
