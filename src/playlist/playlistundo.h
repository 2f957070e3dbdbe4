#pragma once

#include "playlist/filesignature.h"

#include <functional>
#include <optional>
#include <QByteArray>
#include <QString>

class PlaylistFile;

// One level of undo for clearing the playlist. The file a clear replaces is
// kept beside the playlist as o_playlist.ini.undo: it gets that second name just before
// the clear renames the empty file over the playlist, so keeping it costs no
// copy, whatever its size, and at every moment the playlist is either the old
// file or the empty one. restore() renames the kept file back in one step.
// The kept list applies only while the playlist is still the empty file the
// clear left: once anything is added, or another file put in its place, it is
// no longer offered and is removed when next looked at. Nothing at o_playlist.ini.undo
// is ever followed or written through; what is not a regular file or a link
// there is left alone, and then no list is kept. Only the file that was kept
// is brought back: its device, inode and size are noted when it gets its
// second name, and a file with another name as well is refused. The playlist
// carries that note in an extended attribute, so that a later start offers
// the kept list as long as the playlist is the file the clear left.
class PlaylistUndo {
public:
    static constexpr const char *fileName = "o_playlist.ini.undo";

    // The points between the steps of clearKeeping() and restore(), for tests
    // that end the program there.
    enum class Step { Kept, Cleared, Restored };

    explicit PlaylistUndo(PlaylistFile &playlist);

    const QByteArray &path() const { return m_path; }
    // Empties the playlist as PlaylistFile::clear() does, keeping what it held.
    // Clearing a list already empty leaves the list kept before as it was.
    // True when a list can be restored afterwards; the clear happens even when
    // nothing could be kept.
    bool clearKeeping();
    // For the user, why no list could be kept now: something that is not the
    // program's to remove (a folder, a FIFO, a device) sits at path(). Empty
    // when nothing is in the way.
    QString keepBlocker() const;
    // After clearKeeping() of a list that held entries returned false: for the
    // user, why nothing was kept.
    const QString &keepFailure() const { return m_keepFailure; }
    // The same around any other rewrite that replaces the whole playlist:
    // before it, keepBeforeReplacing() gives the file its second name (true
    // when it has one); once the new file is in place, replaced() makes the
    // kept list apply to it; when the rewrite failed, abandonReplacing() takes
    // the second name away again. A restart offers such a list while the
    // playlist is the file the rewrite left, where the file system keeps the
    // note (see above); elsewhere until the program ends.
    bool keepBeforeReplacing();
    void replaced(bool kept);
    void abandonReplacing(bool kept);
    // At start, once the playlist is loaded: a list kept by an earlier run is
    // taken up while the playlist is still the file that run left (as its note
    // says, or empty where there is no note), and removed otherwise (also when
    // that run ended between giving it its second name and the clear).
    void resume();
    // True when restore() would bring a list back. A kept list that no longer
    // applies is removed.
    bool canRestore();
    // Removes a kept list that no longer applies (entries were added since the
    // clear, say), without waiting for canRestore() to look.
    void dropIfStale();
    // Renames the kept list over the playlist; it is then to be loaded again.
    // False, and nothing changed, when there is nothing to restore, or when
    // the file at path() is no longer the one kept (another put in its place,
    // or a second name given to it): takeRefusal() then says so.
    bool restore();
    // For the user, why the last restore() refused the file at path(); empty
    // when it did not. Said once.
    QString takeRefusal();
    void setStepHook(std::function<void(Step)> hook) { m_stepHook = std::move(hook); }

private:
    // The folder held open by the playlist: every step reaches the two names
    // through it (see PlaylistFile::folderFd()).
    int folderFd() const;
    std::optional<FileSignature> playlistSignature() const;
    bool applies() const;
    void settle();
    void forget();
    void drop();
    void reached(Step step) const;

    PlaylistFile &m_playlist;
    QByteArray m_path;
    QByteArray m_directory;
    QByteArray m_name;         // m_path as reached from folderFd()
    QByteArray m_playlistName; // the playlist's path as reached from folderFd()
    // The empty playlist the clear left, while a kept list applies to it.
    std::optional<FileSignature> m_cleared;
    // The kept file as it was given its second name (device, inode, size).
    std::optional<FileSignature> m_kept;
    QString m_refusal;
    std::function<void(Step)> m_stepHook;
    QString m_keepFailure;
};
