#pragma once

#include "core/filehandle.h"

#include <QByteArray>
#include <sys/types.h>

// Keeps one player per playlist: an advisory lock (flock) on a small file beside
// the playlist, which the kernel drops when the holder ends, however it ends, so a
// crash never leaves the playlist locked. The holder writes its process id into
// the file, so that a second start can find the running player.
class PlaylistLock {
public:
    static constexpr const char *fileName = "o_playlist.lock";

    // Opens (creating it when missing) the lock file in `directory` and tries to
    // take the lock, never waiting. Raises EInOutError when the lock file cannot be
    // had: it is not a regular file (a link, a FIFO, a folder), or cannot be opened.
    explicit PlaylistLock(const QByteArray &directory);

    const QByteArray &path() const { return m_path; }
    // True when this process holds the lock.
    bool isHeld() const { return m_held; }
    // The process id the holder wrote, read now; 0 when none is written (yet) or
    // the file holds anything but a plain decimal number.
    pid_t holderPid() const;

private:
    QByteArray m_path;
    FileHandle m_file;
    bool m_held = false;
};
