/*
 * Rewrites the playlist in one pass, deciding for each entry in turn whether it stays, and works
 * out where the followed rows end up. The running count of kept entries serves as the next new row
 * number, so the decisions depend on the file's order. The outcome is filled in only once the
 * write has returned; a write that raises leaves it untouched.
 */
#include "playlist/playlisttidy.h"

#include "playlist/missingfilecheck.h"
#include "playlist/pathlimit.h"
#include "playlist/repeatindex.h"

#include <optional>
#include <utility>

PlaylistTidy::PlaylistTidy(Kind kind, GoneTest isGone)
    : m_kind(kind), m_isGone(isGone ? std::move(isGone) : GoneTest(&MissingFileCheck::isGone))
{}

PlaylistFile::Replacement PlaylistTidy::write(const PlaylistFile &file,
                                              const std::vector<qsizetype> &follow,
                                              Outcome *outcome,
                                              const std::atomic<bool> *cancel) const
{
    std::optional<RepeatIndex> repeats;
    if (m_kind == Kind::Repeats)
        repeats.emplace(file.removingFd(), file.lineCount(), file.path(),
                        RepeatIndex::Numbers::Kept, cancel);
    std::vector<FollowedRow> followed(follow.size());
    std::vector<bool> reached(follow.size(), false);
    qsizetype kept = 0;
    const auto keep = [&](qsizetype index, qint64 offset, QByteArrayView entry) {
        qsizetype row = kept;
        if (repeats) {
            // The entries met first are the ones kept: the index numbers them as `kept` does.
            const qsizetype first =
                repeats->earlierCopy(entry, offset, entry.size() > kMaxPathBytes);
            if (first >= 0)
                row = first;
        } else if (m_isGone(entry.toByteArray())) {
            row = -1;
        }
        // Must come before the count goes up: place is the number of entries kept ahead of this
        // one.
        for (size_t i = 0; i < follow.size(); ++i) {
            if (follow[i] == index) {
                followed[i] = {row, kept};
                reached[i] = true;
            }
        }
        // For the lines A, B, A, C the second A gets row 0 while kept is 2, so it goes, and C
        // becomes row 2. A missing file's -1 never equals kept.
        const bool stays = row == kept;
        if (stays)
            ++kept;
        return stays;
    };
    PlaylistFile::Replacement replacement = file.writeKeeping(keep, cancel);
    for (size_t i = 0; i < follow.size(); ++i) {
        // A followed index that matched no entry is placed after the last row.
        if (!reached[i])
            followed[i] = {-1, kept};
    }
    outcome->removed = file.lineCount() - kept;
    outcome->followed = std::move(followed);
    return replacement;
}
