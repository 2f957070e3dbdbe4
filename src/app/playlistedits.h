#pragma once

#include "playlist/playlistundo.h"

#include <chrono>
#include <QByteArray>
#include <QList>
#include <QObject>

class ConversationGate;
class PlaylistFile;
class PlaylistRemovalJob;
class RelocationJob;
class TForm1;

// The edits that write the playlist anew or copy it out: deleting the selected
// entry, clearing the list, finding moved files again and saving the list as an
// .m3u8. Owns the workers of a long deletion and of the search for moved files.
class PlaylistEdits : public QObject {
    Q_OBJECT

public:
    // `window` shows the rows and the reports and is the edits' parent.
    PlaylistEdits(TForm1 &window, PlaylistFile &playlist, ConversationGate &conversations);
    ~PlaylistEdits() override;

    // True while a deletion is being written in the background.
    bool isRemoving() const;
    // A deletion being written, or a search for moved files whose answer may
    // rewrite the file: either way the list takes no other edit.
    bool isRewriting() const;
    // For the window's closing: stops a deletion being written (the file
    // stays as it was) and a search, and waits at most `bound` for their
    // workers; true when both have ended. Nothing is reported afterwards.
    bool stopWork(std::chrono::milliseconds bound);
    // Empties the playlist, keeping what it held beside the file (see
    // PlaylistUndo) so that restoreCleared() can bring it back.
    void clear();
    // Takes up, at start, a list an earlier run cleared (PlaylistUndo::resume()).
    void resumeUndo() { m_undo.resume(); }
    // True while the list the last clear emptied can come back: nothing was
    // added since, and nothing else runs on the list. A kept list that no
    // longer applies is removed.
    bool canRestore();
    // Brings back the list the last clear emptied, once, with its rows and count.
    void restoreCleared();
    PlaylistUndo &undo() { return m_undo; }
    // Deletes the selected entry.
    void removeSelected();
    // Writes every entry to a picked .m3u8 file.
    void saveAsPlaylist();
    // Looks for the entries whose files are gone under a picked folder, and
    // replaces their paths once the user agrees.
    void findMoved();

private:
    void removeInBackground(int row);
    void removalFinished();
    void lockEdits(bool locked);
    void relocationFinished();
    void relocateEntries(QList<QByteArray> entries, const QList<QByteArray> &newPaths);

    TForm1 &m_window;
    PlaylistFile &m_playlist;
    ConversationGate &m_conversations;
    PlaylistRemovalJob *m_removal;
    int m_removedRow = -1;          // the row the deletion being written takes out
    bool m_relocationAsked = false; // the moved files found wait for the user's answer
    RelocationJob *m_relocation;
    PlaylistUndo m_undo;
};
