#pragma once

#include "core/ownedthread.h"
#include "playlist/folderwalksummary.h"

#include <atomic>
#include <functional>
#include <memory>
#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>

// Runs a FolderTreeWalker on a worker thread and hands the paths it finds to the
// thread that owns the job (the GUI thread), in batches, so the window keeps
// repainting while a large tree is walked.
//
// Signals are emitted from the owner's event loop only, in order: any number of
// found() (each with at least one path, in walk order), then exactly one finished().
// A walk that throws ends there: the paths found until then are still handed out,
// and finished() carries the exception in FolderWalkSummary::failure.
// A slot of found() may show a modal box: no further signal is emitted until it returns.
class FolderImportJob : public QObject {
    Q_OBJECT

public:
    explicit FolderImportJob(QObject *parent = nullptr);
    // Cancels a walk that is still running and waits for its thread to end; signals
    // still queued are dropped.
    ~FolderImportJob() override;

    // Starts walking `root` for files matching `mask` (see FolderTreeWalker). Returns
    // false, and does nothing, while an earlier walk has not finished.
    bool start(const QByteArray &root, const QByteArray &mask);
    // The same for several items, as dropped on the list: folders are walked, and files
    // whose names match or whose type the player plays are taken, in the order given
    // (FolderTreeWalker::walkItems()).
    bool startItems(const QList<QByteArray> &items, const QByteArray &mask);
    // Stops the walk: from this call on found() is not emitted again, even for paths
    // already on their way; finished() follows once the worker has stopped, with
    // `cancelled` set. Does nothing when no walk runs.
    void cancel();
    // cancel(), then waits at most `bound` for the worker to end; true when it has.
    bool stop(std::chrono::milliseconds bound);

    // True from start() until finished() is emitted (false again inside its slots, so
    // they may start the next walk).
    bool isRunning() const { return m_running; }
    // Paths handed out through found() since the last start().
    qint64 deliveredCount() const { return m_delivered; }

    // Batching: the worker passes paths on at least every `intervalMs` (and whenever it
    // holds `workerPaths` of them); each found() carries at most `maxBatch` paths, and
    // the rest follow from the next pass of the event loop. Takes effect at start().
    void setBatching(int intervalMs, int workerPaths, int maxBatch);
    // Called on the worker thread as each folder is listed, before its files are
    // handed out; what it throws ends the walk as any failure would. For tests, to
    // make a walk fail, or wait, at a given folder. Takes effect at start().
    void setFolderProbe(std::function<void(const QByteArray &folder)> probe);

Q_SIGNALS:
    void found(const QList<QByteArray> &paths);
    void finished(const FolderWalkSummary &summary);

private:
    // What one walk is to do, as the worker thread receives it.
    struct WalkOrder {
        QList<QByteArray> items;
        bool singleRoot = false; // items holds one folder, walked as start() says
        QByteArray mask;
        int intervalMs = 0;
        int workerPaths = 0;
        std::function<void(const QByteArray &)> folderProbe;
    };

    bool launch(const QList<QByteArray> &items, bool singleRoot, const QByteArray &mask);
    // Worker side: walks, handing batches and at last the end over to the owner's thread.
    void work(const WalkOrder &order);
    FolderWalkSummary walk(const WalkOrder &order);
    void pushPaths(QList<QByteArray> &&paths);
    void pushEnd(const FolderWalkSummary &summary);
    void scheduleDeliveryLocked();
    // Owner side: emits what has arrived.
    void deliver();

    OwnedThread m_thread;
    std::atomic<bool> m_cancel{false};

    // Shared with the worker, under m_mutex.
    QMutex m_mutex;
    QList<QByteArray> m_pending;
    bool m_deliveryQueued = false;
    bool m_workerDone = false;
    FolderWalkSummary m_summary;

    // Owner's thread only.
    bool m_running = false;
    bool m_cancelled = false;
    bool m_emitting = false;
    bool m_redeliver = false;
    qint64 m_delivered = 0;
    int m_intervalMs = 50;
    int m_workerPaths = 512;
    int m_maxBatch = 2000;
    std::function<void(const QByteArray &)> m_folderProbe;
};
