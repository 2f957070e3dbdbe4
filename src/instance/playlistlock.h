#pragma once

#include "core/filehandle.h"

#include <QByteArray>
#include <QString>
#include <sys/types.h>

// Keeps one player per playlist: an advisory lock (flock) on the playlist's
// folder itself. Nobody can put anything else in the folder's place while it is
// open, so whatever sits beside the playlist, a second player cannot get the
// lock; the kernel drops it when the holder ends, however it ends, so a crash
// never leaves the playlist locked.
// The holder also writes its process id into a small file beside the playlist,
// so that a second start can find the running player. That file is written only
// when it is a regular file with exactly one link (or newly made): a hard link to
// another file, a symbolic link, a FIFO or a folder put there is left alone, and
// the lock holds all the same.
class PlaylistLock {
public:
    static constexpr const char *fileName = "o_playlist.lock";

    // Opens `directory` and tries to lock it, never waiting; when the lock is
    // had, writes this process's id beside the playlist. Raises EInOutError when
    // the folder cannot be opened or locked.
    explicit PlaylistLock(const QByteArray &directory);

    // The file that names the holder.
    const QByteArray &path() const { return m_path; }
    // True when this process holds the lock.
    bool isHeld() const { return m_held; }
    // Empty once the holder's id is written; otherwise, for the user, why the
    // file that names the holder was left alone.
    const QString &pidFileProblem() const { return m_pidFileProblem; }
    // The process id the holder wrote, read now; 0 when none is written (yet),
    // the file is not a regular file with one link, or it holds anything but a
    // plain decimal number.
    pid_t holderPid() const;

private:
    void writeOwnPid();

    QByteArray m_path;
    FileHandle m_folder;
    bool m_held = false;
    QString m_pidFileProblem;
};
