#pragma once

#include "playlist/appendrecord.h"

#include <QByteArray>
#include <vector>

// Where an append in progress is recorded, so that a load after the program
// was killed in the middle of it can cut off the torn end it may have left.
// The record goes into an extended attribute of the playlist where the file
// system keeps user attributes: it travels with the file and needs neither a
// data block nor a directory entry. Elsewhere (ramfs, vfat, many network
// shares) it goes into a small file beside the playlist, flushed together
// with its directory before the append writes anything.
class AppendMark {
public:
    static constexpr const char *attributeName = "user.ostrel.append-from";
    static constexpr const char *fileName = "o_append.ini";

    // `directory` is the folder of the playlist.
    explicit AppendMark(const QByteArray &directory);

    const QByteArray &sidePath() const { return m_sidePath; }

    // Records `record` for the playlist open for writing as `fd`. False when
    // neither place takes it (the file system is out of room even for that).
    bool set(int fd, const AppendRecord &record);
    // Removes what set() recorded, once the append is on the disk; nothing
    // when set() recorded nothing.
    void clear(int fd);
    // True when a record may be left for the playlist at `playlistPath`, in
    // either place; cheap, and it opens nothing.
    bool anyLeft(const QByteArray &playlistPath) const;
    // Removes every record left for the playlist open for writing as `fd`,
    // and returns those that parse. What stands in the side file's place
    // without being a file or a link is left alone.
    std::vector<AppendRecord> take(int fd) const;

private:
    bool setSideFile(const QByteArray &text) const;
    bool removeSideFile() const;
    std::optional<AppendRecord> takeAttribute(int fd) const;
    std::optional<AppendRecord> takeSideFile() const;

    enum class Place { Nowhere, Attribute, SideFile };

    QByteArray m_directory;
    QByteArray m_sidePath;
    Place m_recordedIn = Place::Nowhere;
};
