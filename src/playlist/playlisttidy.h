#pragma once

#include "playlist/playlistfile.h"

#include <atomic>
#include <functional>
#include <vector>

// The two tidy-ups of the list: taking out the entries an earlier line already
// holds, byte for byte (the first of each stays, in order), and taking out the
// entries whose file is gone, asked of the disk while the file is written.
class PlaylistTidy {
public:
    enum class Kind { Repeats, MissingFiles };
    // Whether the file at a path is certainly gone (MissingFileCheck::isGone by
    // default); called on the thread that writes.
    using GoneTest = std::function<bool(const QByteArray &path)>;

    // Where a row given to follow is after the tidy: `row` is its entry's new
    // row (for a repeat, the row of the first copy, which stays), -1 when its
    // entry was taken out; `place` is the new row of the first entry after it
    // that stays (the row count when none does).
    struct FollowedRow {
        qsizetype row = -1;
        qsizetype place = 0;
    };
    struct Outcome {
        qsizetype removed = 0;
        std::vector<FollowedRow> followed; // one for each row given to follow
    };
    // What a tidy of the file as it is would take out, for both kinds (TidyTally counts them).
    struct Counts {
        qsizetype repeats = 0;
        qsizetype missing = 0;
    };

    explicit PlaylistTidy(Kind kind, GoneTest isGone = {});

    // Writes `file` (in PlaylistFile::beginRemoval()) without the entries this
    // tidy takes out, as writeWithout() does, and may run on another thread
    // likewise; `follow` are rows to find again in the new file. A write whose
    // `cancel` is set on the way stops, leaves the playlist as it was and raises.
    PlaylistFile::Replacement write(const PlaylistFile &file, const std::vector<qsizetype> &follow,
                                    Outcome *outcome,
                                    const std::atomic<bool> *cancel = nullptr) const;

private:
    Kind m_kind;
    GoneTest m_isGone;
};
