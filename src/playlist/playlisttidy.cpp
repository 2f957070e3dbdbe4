#include "playlist/playlisttidy.h"

#include "playlist/missingfilecheck.h"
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
        repeats.emplace(file.removingFd(), file.lineCount(), file.path());
    std::vector<FollowedRow> followed(follow.size());
    std::vector<bool> reached(follow.size(), false);
    qsizetype kept = 0;
    const auto keep = [&](qsizetype index, qint64 offset, QByteArrayView entry) {
        qsizetype row = kept;
        if (repeats) {
            const qsizetype first = repeats->earlierCopy(entry, offset, kept);
            if (first >= 0)
                row = first;
        } else if (m_isGone(entry.toByteArray())) {
            row = -1;
        }
        for (size_t i = 0; i < follow.size(); ++i) {
            if (follow[i] == index) {
                followed[i] = {row, kept};
                reached[i] = true;
            }
        }
        const bool stays = row == kept;
        if (stays)
            ++kept;
        return stays;
    };
    PlaylistFile::Replacement replacement = file.writeKeeping(keep, cancel);
    for (size_t i = 0; i < follow.size(); ++i) {
        if (!reached[i])
            followed[i] = {-1, kept};
    }
    outcome->removed = file.lineCount() - kept;
    outcome->followed = std::move(followed);
    return replacement;
}

PlaylistTidy::Counts PlaylistTidy::count(const PlaylistFile &playlist, const FileHandle &file,
                                         qsizetype lines, const GoneTest &isGone,
                                         const std::atomic<bool> *cancel)
{
    const GoneTest gone = isGone ? isGone : GoneTest(&MissingFileCheck::isGone);
    RepeatIndex repeats(file.fd(), lines, playlist.path());
    Counts counts;
    qsizetype firsts = 0;
    playlist.scanEntries(
        file,
        [&](qsizetype, qint64 offset, QByteArrayView entry) {
            if (repeats.earlierCopy(entry, offset, firsts) >= 0)
                ++counts.repeats;
            else
                ++firsts;
            if (gone(entry.toByteArray()))
                ++counts.missing;
        },
        cancel);
    return counts;
}
