#include "playlist/folderimportjob.h"

#include "playlist/foldertreewalker.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QMutexLocker>
#include <QPointer>

FolderImportJob::FolderImportJob(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<FolderWalkSummary>();
}

FolderImportJob::~FolderImportJob()
{
    m_cancel.store(true);
    m_thread.join();
}

void FolderImportJob::setBatching(int intervalMs, int workerPaths, int maxBatch)
{
    m_intervalMs = qMax(0, intervalMs);
    m_workerPaths = qMax(1, workerPaths);
    m_maxBatch = qMax(1, maxBatch);
}

void FolderImportJob::setFolderProbe(std::function<void(const QByteArray &)> probe)
{
    m_folderProbe = std::move(probe);
}

bool FolderImportJob::start(const QByteArray &root, const QByteArray &mask)
{
    return launch({root}, true, mask);
}

bool FolderImportJob::startItems(const QList<QByteArray> &items, const QByteArray &mask)
{
    return launch(items, false, mask);
}

bool FolderImportJob::launch(const QList<QByteArray> &items, bool singleRoot,
                             const QByteArray &mask)
{
    if (m_running)
        return false;
    m_cancel.store(false);
    m_cancelled = false;
    m_redeliver = false;
    m_delivered = 0;
    {
        QMutexLocker lock(&m_mutex);
        m_pending.clear();
        m_deliveryQueued = false;
        m_workerDone = false;
        m_summary = {};
    }
    WalkOrder order{items, singleRoot, mask, m_intervalMs, m_workerPaths, m_folderProbe};
    m_thread = OwnedThread([this, order = std::move(order)] { work(order); }, "folder import");
    m_running = true;
    return true;
}

// An exception must not leave the worker thread, which would end the program:
// the walk stops, and the owner's thread learns of it with the end.
void FolderImportJob::work(const WalkOrder &order)
{
    FolderWalkSummary summary;
    try {
        summary = walk(order);
    } catch (...) {
        summary = {};
        summary.failure = std::current_exception();
    }
    pushEnd(summary);
}

FolderWalkSummary FolderImportJob::walk(const WalkOrder &order)
{
    FolderTreeWalker walker(order.mask);
    walker.setCancelFlag(&m_cancel);
    QList<QByteArray> batch;
    QElapsedTimer sincePush;
    sincePush.start();
    // Paths go over when enough have gathered or when the last hand-over is a while
    // ago, so the first ones show at once and a slow tree still reports steadily.
    const auto pushIfDue = [&] {
        if (!batch.isEmpty() &&
            (batch.size() >= order.workerPaths || sincePush.elapsed() >= order.intervalMs)) {
            pushPaths(std::exchange(batch, {}));
            sincePush.restart();
        }
    };
    walker.setFolderHandler([&](const QByteArray &folder) {
        if (order.folderProbe)
            order.folderProbe(folder);
        pushIfDue();
    });
    const auto onFile = [&](QByteArray &&path) {
        batch.append(std::move(path));
        pushIfDue();
    };
    FolderWalkSummary summary;
    try {
        summary = order.singleRoot ? walker.walk(order.items.first(), onFile)
                                   : walker.walkItems(order.items, onFile);
    } catch (...) {
        // What was found before the failure is handed out all the same.
        if (!batch.isEmpty())
            pushPaths(std::move(batch));
        throw;
    }
    if (!batch.isEmpty())
        pushPaths(std::move(batch));
    return summary;
}

void FolderImportJob::cancel()
{
    if (!m_running)
        return;
    m_cancelled = true;
    m_cancel.store(true);
    QMutexLocker lock(&m_mutex);
    m_pending.clear();
}

bool FolderImportJob::stop(std::chrono::milliseconds bound)
{
    cancel();
    return m_thread.joinFor(bound);
}

void FolderImportJob::pushPaths(QList<QByteArray> &&paths)
{
    QMutexLocker lock(&m_mutex);
    if (m_pending.isEmpty())
        m_pending = std::move(paths);
    else
        m_pending.append(std::move(paths));
    scheduleDeliveryLocked();
}

void FolderImportJob::pushEnd(const FolderWalkSummary &summary)
{
    QMutexLocker lock(&m_mutex);
    m_workerDone = true;
    m_summary = summary;
    scheduleDeliveryLocked();
}

// At most one delivery is queued at a time: the worker does not flood the event
// queue, and the owner's thread gets to repaint between two batches.
void FolderImportJob::scheduleDeliveryLocked()
{
    if (m_deliveryQueued)
        return;
    m_deliveryQueued = true;
    QMetaObject::invokeMethod(this, &FolderImportJob::deliver, Qt::QueuedConnection);
}

void FolderImportJob::deliver()
{
    if (m_emitting) {
        // Reached from an event loop that a slot of found() runs (a message box):
        // keep the order by trying again once that slot has returned.
        m_redeliver = true;
        return;
    }

    QList<QByteArray> chunk;
    bool end = false;
    FolderWalkSummary summary;
    {
        QMutexLocker lock(&m_mutex);
        m_deliveryQueued = false;
        if (m_pending.size() <= m_maxBatch) {
            chunk.swap(m_pending);
        } else {
            chunk = m_pending.first(m_maxBatch);
            m_pending.remove(0, m_maxBatch);
        }
        if (!m_pending.isEmpty()) {
            scheduleDeliveryLocked();
        } else if (m_workerDone) {
            end = true;
            summary = m_summary;
        }
    }

    if (!chunk.isEmpty() && !m_cancelled) {
        m_delivered += chunk.size();
        const QPointer<FolderImportJob> alive(this);
        m_emitting = true;
        Q_EMIT found(chunk);
        if (!alive)
            return;
        m_emitting = false;
        if (std::exchange(m_redeliver, false)) {
            // The delivery that came too early is still counted as queued.
            QMetaObject::invokeMethod(this, &FolderImportJob::deliver, Qt::QueuedConnection);
            return;
        }
    }
    if (!end)
        return;

    m_thread.join();
    m_running = false;
    summary.cancelled = summary.cancelled || m_cancelled;
    Q_EMIT finished(summary);
}
