#pragma once

#include "playlist/appendrecord.h"

#include <QByteArray>
#include <sys/stat.h>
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

    // `directory` is the folder of the playlist, open as `folderFd` (AT_FDCWD
    // when it could not be opened): the side file is made, read and removed
    // in that folder, even once another has taken its path.
    AppendMark(const QByteArray &directory, int folderFd);

    const QByteArray &sidePath() const { return m_sidePath; }

    // Records `record` for the playlist open for writing as `fd`. False when
    // neither place takes it (the file system is out of room even for that).
    bool set(int fd, const AppendRecord &record);
    // Removes what set() recorded, once the append is on the disk; nothing
    // when set() recorded nothing.
    void clear(int fd);
    // True when a record may be left for the playlist open as `fd`, in
    // either place; cheap, and it opens nothing.
    bool anyLeft(int fd) const;
    // Removes every record left for the playlist open for writing as `fd`,
    // and returns those that parse. What stands in the side file's place
    // without being a file or a link is left alone.
    std::vector<AppendRecord> take(int fd) const;

private:
    bool setSideFile(const QByteArray &text) const;
    bool removeSideFile() const;
    // lstat() of the side file in the folder; false with errno set when it fails.
    bool sideFileStat(struct stat *info) const;
    void syncFolder() const;
    std::optional<AppendRecord> takeAttribute(int fd) const;
    std::optional<AppendRecord> takeSideFile() const;

    enum class Place { Nowhere, Attribute, SideFile };

    QByteArray m_sidePath;
    int m_folderFd;
    QByteArray m_sideName; // m_sidePath as reached from m_folderFd
    Place m_recordedIn = Place::Nowhere;
};
