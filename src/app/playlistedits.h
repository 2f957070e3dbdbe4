#pragma once

#include "app/playlistwindow.h"
#include "playlist/filesignature.h"
#include "playlist/namelist.h"
#include "playlist/playlistfile.h"
#include "playlist/playlisttidy.h"
#include "playlist/playlistundo.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <vector>

class ConversationGate;
class PlaylistFile;
class PlaylistExportJob;
class PlaylistLoadJob;
class PlaylistRemovalJob;
class RelocationJob;
class TidyCensus;

// The edits that write the playlist anew or copy it out: deleting the selected
// entry, clearing the list, taking out repeats and missing files, finding moved
// files again and saving the list as an .m3u8. Owns the workers of a long
// deletion or tidy-up, of the count of what a tidy-up would take out and of
// the search for moved files.
class PlaylistEdits : public QObject {
    Q_OBJECT

public:
    // `window` shows the rows and the reports and is the edits' parent.
    PlaylistEdits(PlaylistWindow &window, PlaylistFile &playlist, ConversationGate &conversations);
    ~PlaylistEdits() override;

    // True while a deletion is being written in the background.
    bool isRemoving() const;
    // A deletion being written, the list being saved, or a search for moved
    // files whose answer may rewrite the file: the list takes no other edit.
    bool isRewriting() const;
    // A worker reads or writes the playlist file: nothing may change it, or
    // the window's picture of it, until the worker is done (the lines an
    // import finds wait meanwhile).
    bool holdsFile() const;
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
    // Reads the playlist and shows its rows, then calls shown(the line each
    // of `lookups` found, or -1). A long file is read on a worker, which holds
    // the file meanwhile (see holdsFile()).
    void load(const QList<PlaylistFile::Lookup> &lookups,
              std::function<void(const QList<qsizetype> &found)> shown);
    PlaylistUndo &undo() { return m_undo; }
    // Deletes the selected entry.
    void removeSelected();
    // Takes out the later copies of every entry, or the entries whose file is
    // gone (looked at again as the file is written), as a deletion rewrites
    // the file; the playing, queued and selected entries keep their rows'
    // entries, and restoreCleared() brings the list back as after a clear.
    void tidy(PlaylistTidy::Kind kind);
    // Counts, in the background, what each tidy-up would take out of the list
    // as it is now; tidyCountsChanged() on the window follows.
    void countTidyable();
    // Lines were appended to the file, which was in the state `before`: the
    // count of it is brought on over them.
    void linesAppended(const FileSignature &before);
    // True when the list takes edits and the last count of it as it is found
    // something for `kind` to take out.
    bool canTidy(PlaylistTidy::Kind kind) const;
    // Writes every entry to a picked .m3u8 file.
    void saveAsPlaylist();
    // Looks for the entries whose files are gone under a picked folder, and
    // replaces their paths once the user agrees.
    void findMoved();

private:
    void removeInBackground(int row);
    void selectInPlaceOf(int removed);
    NameList takeWorkerRewrite();
    void abandonRewrite();
    void removalFinished();
    void rewriteFinished();
    void tidyFinished();
    void showTidied(NameList names);
    void lockEdits(bool locked);
    void relocationFinished();
    void saveFinished();
    void loadFinished();
    void relocateEntries(const NameList &entries, const NameList &newPaths);
    QList<PlaylistFile::Lookup> entriesInPlay() const;
    QList<PlaylistFile::Lookup> entriesToFindAfterUndo() const;

    PlaylistWindow &m_window;
    PlaylistFile &m_playlist;
    ConversationGate &m_conversations;
    PlaylistRemovalJob *m_removal;
    int m_removedRow = -1;          // the row the deletion being written takes out
    bool m_relocationAsked = false; // the moved files found wait for the user's answer
    RelocationJob *m_relocation;
    TidyCensus *m_census;
    // A tidy-up being written: the rows it follows (playing, queued,
    // selected), what it found, and whether the old list is kept for undo.
    struct PendingTidy {
        std::vector<qsizetype> follow;
        std::shared_ptr<PlaylistTidy::Outcome> outcome;
        bool kept = false;
    };
    std::optional<PendingTidy> m_tidy;
    PlaylistExportJob *m_export;
    QByteArray m_exportTarget;
    PlaylistLoadJob *m_load;
    // What follows a load on the worker once its rows are shown.
    std::function<void(const QList<qsizetype> &found)> m_shownAfterLoad;
    PlaylistUndo m_undo;
    // The entries playing, queued and selected (path and row) in the list the
    // last clear or tidy-up kept for the undo, so that the list it brings back
    // shows them on their rows again.
    QList<PlaylistFile::Lookup> m_keptInPlay;
};
