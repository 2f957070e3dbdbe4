#pragma once

#include "app/playlistwindow.h"
#include "playlist/foreignplaylist.h"

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

class AppendFlusher;
class BackgroundTask;
class ConversationGate;
class FolderImportJob;
struct FolderWalkSummary;
class PlaylistFile;
class QProgressDialog;
class QTimer;

// Additions to the playlist from outside it: a folder or a drop walked for the
// file mask on a worker, or the entries of other programs' playlists. Owns the
// walk, the progress box shown once a walk takes a while, and the rows whose
// lines are in the file but not yet in the list.
class ImportSession : public QObject {
    Q_OBJECT

public:
    // `window` shows the rows and the reports and is the session's parent.
    ImportSession(PlaylistWindow &window, PlaylistFile &playlist, ConversationGate &conversations);
    ~ImportSession() override;

    // True while a walk runs.
    bool isRunning() const;
    // The walk runs on a worker thread; its finds arrive here in batches, so the
    // window repaints and playback goes on while a large tree is read.
    void startFolder(const QByteArray &folder, const QString &fileMask);
    // Dropped folders are walked for `fileMask`, dropped files that match it or
    // whose type the player plays are taken as they are, in the order dropped; the
    // report names the files left out.
    void startItems(const QList<QByteArray> &items, const QString &fileMask);
    // Appends the entries of the playlists at `paths`, one file after another, and
    // says for each what was added and what was skipped. A file that cannot be read
    // is reported and nothing of it is appended.
    void importPlaylists(const QList<QByteArray> &paths);
    // For the window's closing: stops the walk and waits at most `bound` for
    // its worker; true when it has ended. What was appended stays.
    bool stopWork(std::chrono::milliseconds bound);
    // Forgets the rows not shown yet, as the list is about to show the file anew.
    void dropImportedRows();
    // While a worker holds the playlist file, or the disk is behind with the
    // appends, the lines the walk finds wait, and so does its end until every
    // line before it is on the disk; this appends them from the event loop.
    void appendWaitingLater();

private:
    void onTick(QTimer *timer, void (ImportSession::*handler)());
    void showImportRunning();
    bool appendLines(const QList<QByteArray> &paths);
    void readNextPlaylist();
    void playlistRead();
    void appendPlaylistLater();
    void resumePlaylistSlices();
    void appendPlaylistSlice();
    void endPlaylistImport(bool whole);
    void takeFound(const QList<QByteArray> &paths);
    void takeFinished(const FolderWalkSummary &summary);
    void appendWaiting();
    void appendImported(const QList<QByteArray> &paths);
    void appendFlushed(quint64 number, int errnum);
    bool mustWaitToAppend() const;
    void showImportedRows();
    void stopAfterFailedAppend();
    void showStoppedImport();
    // The report of a failure that stopped an import, with how many entries it added first.
    QString withAddedCount(const QString &failure) const;
    void importFinished(const FolderWalkSummary &summary);
    void showImportProgress();
    QString importProgressText() const;
    void reportImportSkips(const FolderWalkSummary &summary);
    void reportEmptyDrop(const FolderWalkSummary &summary);

    PlaylistWindow &m_window;
    PlaylistFile &m_playlist;
    ConversationGate &m_conversations;
    FolderImportJob *m_import;
    QProgressDialog *m_importProgress = nullptr;
    QTimer *m_importProgressDelay;
    // Names of lines an import has written whose rows are not in the list yet.
    QList<QByteArray> m_rowsToShow;
    QTimer *m_rowsToShowTimer;
    bool m_importFailed = false;
    // Flushes the appends to the disk; a flush that failed has been reported
    // since the last import began.
    AppendFlusher *m_flusher;
    bool m_flushFailed = false;
    // Entries the running import (or playlist import) has appended so far.
    qsizetype m_addedCount = 0;
    // The mask a running import of dropped items looks for; empty for any other import.
    QString m_dropMask;
    // What the walk found, and its end, while a worker held the playlist file.
    QList<QByteArray> m_waitingPaths;
    std::unique_ptr<FolderWalkSummary> m_waitingEnd;
    // Playlists of other programs: those still to read, the one the reader
    // reads (its result or failure, written by the worker), and the one whose
    // entries are being appended, from m_appendedFrom on.
    QList<QByteArray> m_playlistsToRead;
    std::optional<ForeignPlaylist> m_read;
    std::exception_ptr m_readFailure;
    std::unique_ptr<ForeignPlaylist> m_appending;
    qsizetype m_appendedFrom = 0;
    // The slices stopped, waiting for the file or the disk, and none is queued.
    bool m_slicesWait = false;
    // Last of what the reader uses, so that it is waited for before the rest goes.
    BackgroundTask *m_reader;
};
