#include "app/importsession.h"

#include "core/apperror.h"
#include "core/backgroundtask.h"
#include "core/disposal.h"
#include "core/timeleft.h"

#include "app/conversationgate.h"
#include "app/keyboardreturn.h"
#include "filetype/playabletypes.h"
#include "playlist/appendflusher.h"
#include "playlist/folderimportjob.h"
#include "playlist/foreignplaylist.h"
#include "playlist/pathlimit.h"
#include "playlist/playlistfile.h"
#include "playlist/rowtext.h"

#include <algorithm>
#include <optional>
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>
#include <utility>

namespace {

constexpr int emptyDropShownMs = 8000;
// Appends on their way to the disk at most: while the disk is behind, what an
// import finds gathers into fewer, larger appends.
constexpr int mostUnflushed = 4;

QString playlistImportText(const ForeignPlaylist &playlist)
{
    QString text = QStringLiteral("Додано записів: %1.").arg(playlist.paths.size());
    if (playlist.skippedEntries() > 0) {
        text += QStringLiteral("\rПропущено: %1 (адреси в мережі: %2, плейлісти: %3, "
                               "з розривом рядка: %4, задовгі шляхи: %5).")
                    .arg(playlist.skippedEntries())
                    .arg(playlist.remoteEntries)
                    .arg(playlist.playlistEntries)
                    .arg(playlist.lineBreakEntries)
                    .arg(playlist.tooLongEntries);
    }
    return text;
}

// Names the dropped files left out, the first few of them: a drop of a whole
// folder's worth of pictures must not make a box taller than the screen.
QString unplayableFilesText(const QList<QByteArray> &paths)
{
    constexpr qsizetype namesShown = 10;
    QString text = QStringLiteral("Пропущено файлів, яких програвач не відтворює (не %1): %2")
                       .arg(PlayableExtensionsText(QStringLiteral(" чи ")))
                       .arg(paths.size());
    for (qsizetype i = 0; i < std::min(paths.size(), namesShown); ++i)
        text += QLatin1Char('\n') + QString::fromUtf8(RowName(paths[i]));
    if (paths.size() > namesShown)
        text += QStringLiteral("\n…та ще %1").arg(paths.size() - namesShown);
    return text;
}

} // namespace

ImportSession::ImportSession(PlaylistWindow &window, PlaylistFile &playlist,
                             ConversationGate &conversations)
    : QObject(&window.widget()), m_window(window), m_playlist(playlist),
      m_conversations(conversations)
{
    m_import = new FolderImportJob(this);
    m_reader = new BackgroundTask(this);
    m_flusher = new AppendFlusher(this);
    m_importProgressDelay = new QTimer(this);
    m_importProgressDelay->setSingleShot(true);
    m_importProgressDelay->setInterval(500);
    m_rowsToShowTimer = new QTimer(this);
    m_rowsToShowTimer->setSingleShot(true);
    m_rowsToShowTimer->setInterval(250);

    onTick(m_importProgressDelay, &ImportSession::showImportProgress);
    onTick(m_rowsToShowTimer, &ImportSession::showImportedRows);
    connect(m_import, &FolderImportJob::found, this, [this](const QList<QByteArray> &paths) {
        m_window.guarded([&] { takeFound(paths); });
    });
    connect(m_import, &FolderImportJob::finished, this, [this](const FolderWalkSummary &summary) {
        m_window.guarded([&] { takeFinished(summary); });
    });
    connect(m_reader, &BackgroundTask::done, this,
            [this] { m_window.guarded([this] { playlistRead(); }); });
    connect(m_flusher, &AppendFlusher::flushed, this, [this](quint64 number, int errnum) {
        m_window.guarded([&] { appendFlushed(number, errnum); });
    });
}

// The reader writes into this object's members: it is waited for first.
ImportSession::~ImportSession()
{
    delete m_reader;
}

bool ImportSession::stopWork(std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    m_import->disconnect(this);
    m_reader->disconnect(this);
    m_flusher->disconnect(this);
    const bool walkStopped = m_import->stop(bound);
    const bool readerStopped = m_reader->waitFor(TimeLeft(deadline));
    return m_flusher->waitFor(TimeLeft(deadline)) && readerStopped && walkStopped;
}

// A box opened inside a tick would hold that timer still until it closes:
// what a tick has to say is shown once the tick has returned.
void ImportSession::onTick(QTimer *timer, void (ImportSession::*handler)())
{
    connect(timer, &QTimer::timeout, this, [this, handler] {
        const ConversationGate::Deferral deferral(m_conversations);
        m_window.guarded([&] { (this->*handler)(); });
    });
}

bool ImportSession::isRunning() const
{
    return m_import->isRunning() || m_waitingEnd || m_reader->isRunning() || m_appending ||
           !m_playlistsToRead.isEmpty();
}

bool ImportSession::mustWaitToAppend() const
{
    return m_window.isFileHeld() || m_flusher->pending() >= mostUnflushed;
}

void ImportSession::takeFound(const QList<QByteArray> &paths)
{
    if (mustWaitToAppend() || !m_waitingPaths.isEmpty())
        m_waitingPaths.append(paths);
    else
        appendImported(paths);
}

// The end is told once what the walk found is on the disk: a failure to put
// it there is reported as the import's.
void ImportSession::takeFinished(const FolderWalkSummary &summary)
{
    if (mustWaitToAppend() || !m_waitingPaths.isEmpty() || m_flusher->pending() > 0)
        m_waitingEnd = std::make_unique<FolderWalkSummary>(summary);
    else
        importFinished(summary);
}

void ImportSession::appendWaitingLater()
{
    QMetaObject::invokeMethod(
        this, [this] { m_window.guarded([this] { appendWaiting(); }); }, Qt::QueuedConnection);
}

void ImportSession::appendWaiting()
{
    if (mustWaitToAppend())
        return;
    resumePlaylistSlices();
    const QList<QByteArray> paths = std::exchange(m_waitingPaths, {});
    // A failed append still lets the end of the walk be taken.
    std::exception_ptr failure;
    try {
        if (!paths.isEmpty() && !m_importFailed)
            appendImported(paths);
    } catch (...) {
        failure = std::current_exception();
    }
    if (m_waitingEnd && m_waitingPaths.isEmpty() && m_flusher->pending() == 0) {
        const std::unique_ptr<FolderWalkSummary> end = std::move(m_waitingEnd);
        try {
            importFinished(*end);
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

// What waited for the disk goes on; a failed flush stops the import as a
// failed write does, once: the lines it wrote stay, with their rows.
void ImportSession::appendFlushed(quint64 number, int errnum)
{
    m_playlist.appendFlushed(number);
    resumePlaylistSlices();
    if (m_waitingEnd || !m_waitingPaths.isEmpty())
        appendWaitingLater();
    if (errnum == 0 || std::exchange(m_flushFailed, true))
        return;
    const QString failure =
        EInOutError::fromErrno(QStringLiteral("Не вдалося записати на диск плейліст"),
                               m_playlist.path(), errnum)
            .text();
    if (m_appending) {
        endPlaylistImport(false);
    } else if (m_import->isRunning() || m_waitingEnd) {
        stopAfterFailedAppend();
    } else {
        throw EInOutError(failure);
    }
    throw EInOutError(withAddedCount(failure));
}

void ImportSession::startFolder(const QByteArray &folder, const QString &fileMask)
{
    if (m_import->start(folder, fileMask.toUtf8())) {
        m_dropMask.clear();
        showImportRunning();
    }
}

void ImportSession::startItems(const QList<QByteArray> &items, const QString &fileMask)
{
    if (m_import->startItems(items, fileMask.toUtf8())) {
        m_dropMask = fileMask;
        showImportRunning();
    }
}

// Each playlist is read on a worker, and its entries appended a slice per turn
// of the event loop, so that a list of a million entries never holds the window.
void ImportSession::importPlaylists(const QList<QByteArray> &paths)
{
    m_playlistsToRead += paths;
    readNextPlaylist();
}

void ImportSession::readNextPlaylist()
{
    if (m_playlistsToRead.isEmpty() || m_reader->isRunning() || m_appending)
        return;
    const QByteArray path = m_playlistsToRead.takeFirst();
    m_read.reset();
    m_readFailure = nullptr;
    m_reader->start([this, path] {
        try {
            m_read = ReadForeignPlaylist(path);
        } catch (...) {
            m_readFailure = std::current_exception();
        }
    });
}

void ImportSession::playlistRead()
{
    if (const std::exception_ptr failure = std::exchange(m_readFailure, nullptr)) {
        readNextPlaylist();
        std::rethrow_exception(failure);
    }
    m_appending = std::make_unique<ForeignPlaylist>(std::move(*m_read));
    m_read.reset();
    m_appendedFrom = 0;
    m_addedCount = 0;
    m_flushFailed = false;
    m_slicesWait = false;
    appendPlaylistLater();
}

// One slice is queued at a time: slices queued side by side would be taken
// in one turn of the event loop.
void ImportSession::resumePlaylistSlices()
{
    if (m_appending && std::exchange(m_slicesWait, false))
        appendPlaylistLater();
}

void ImportSession::appendPlaylistLater()
{
    QMetaObject::invokeMethod(
        this, [this] { m_window.guarded([this] { appendPlaylistSlice(); }); },
        Qt::QueuedConnection);
}

// The rows and the count follow the file as at the end of an import: a failed
// append shows the rows of the lines written whole, leaves the count label and
// ends the import of the playlists still waiting.
void ImportSession::appendPlaylistSlice()
{
    // While a worker holds the file, the slices wait for appendWaiting(); while
    // the disk is behind, for appendFlushed().
    if (!m_appending)
        return;
    if (mustWaitToAppend()) {
        m_slicesWait = true;
        return;
    }
    constexpr qsizetype sliceEntries = 20000;
    constexpr qsizetype rowsWaitingAtMost = 5 * sliceEntries;
    const QList<QByteArray> slice = m_appending->paths.mid(m_appendedFrom, sliceEntries);
    m_appendedFrom += slice.size();
    try {
        if (!appendLines(slice)) {
            m_appendedFrom -= slice.size(); // the slice waits for appendWaiting()
            m_slicesWait = true;
            return;
        }
    } catch (const AppError &error) {
        endPlaylistImport(false);
        throw EInOutError(withAddedCount(error.text()));
    } catch (...) {
        endPlaylistImport(false);
        throw;
    }
    if (m_appendedFrom < m_appending->paths.size()) {
        // The rows go in a few times a second, as a folder import's do. The
        // slices follow each other closely, so that a million rows could wait
        // for the timer and then take the window tens of milliseconds to add
        // and free: no more than a few slices' rows wait.
        if (m_rowsToShow.size() >= rowsWaitingAtMost)
            showImportedRows();
        else if (!m_rowsToShowTimer->isActive())
            m_rowsToShowTimer->start();
        appendPlaylistLater();
        return;
    }
    // The report waits until the last slice is on the disk.
    if (m_flusher->pending() > 0) {
        m_slicesWait = true;
        return;
    }
    const QString report = playlistImportText(*m_appending);
    endPlaylistImport(true);
    m_window.showMessage(report);
}

void ImportSession::endPlaylistImport(bool whole)
{
    std::unique_ptr<ForeignPlaylist> ended = std::move(m_appending);
    // The paths of a long playlist take a while to free.
    DisposeInBackground(std::move(ended->paths));
    if (whole) {
        showImportedRows();
        m_window.setCountLabel();
        readNextPlaylist();
    } else {
        showStoppedImport();
        m_playlistsToRead.clear();
    }
}

void ImportSession::showImportRunning()
{
    m_addedCount = 0;
    m_flushFailed = false;
    m_window.lockListButton(PlaylistWindow::ListButton::Add, true);
    m_importProgressDelay->start();
}

// Appends `paths` to the file and queues a row for every line written whole,
// also when the append fails part way.
bool ImportSession::appendLines(const QList<QByteArray> &paths)
{
    // A file changed outside is read again first, a long one on a worker,
    // which the lines then wait for.
    if (m_window.reloadChangedPlaylist() && m_window.isFileHeld())
        return false;
    const qsizetype linesBefore = m_playlist.lineCount();
    const FileSignature before = m_playlist.signature();
    const auto queueRows = [&] {
        const qsizetype written = m_playlist.lineCount() - linesBefore;
        for (qsizetype i = 0; i < written; ++i)
            m_rowsToShow.append(RowName(paths[i]).toByteArray());
        m_addedCount += written;
        if (written > 0)
            m_window.linesAppended(before);
    };
    try {
        m_flusher->flush(m_playlist.appendUnflushed(paths));
    } catch (...) {
        queueRows();
        throw;
    }
    queueRows();
    return true;
}

// A row is added only once its line is in the file: when the append fails,
// the import stops and the list still matches the file.
void ImportSession::appendImported(const QList<QByteArray> &paths)
{
    try {
        if (!appendLines(paths)) {
            m_waitingPaths.append(paths);
            return;
        }
    } catch (const AppError &error) {
        stopAfterFailedAppend();
        throw EInOutError(withAddedCount(error.text()));
    } catch (...) {
        stopAfterFailedAppend();
        throw;
    }
    if (!m_rowsToShowTimer->isActive())
        m_rowsToShowTimer->start();
    if (m_importProgress)
        m_importProgress->setLabelText(importProgressText());
}

void ImportSession::stopAfterFailedAppend()
{
    m_importFailed = true;
    m_import->cancel();
    showStoppedImport();
}

// The rows and the count show the file as the failure left it: every line
// written whole has its row and is counted.
void ImportSession::showStoppedImport()
{
    showImportedRows();
    m_window.setCountLabel();
}

QString ImportSession::withAddedCount(const QString &failure) const
{
    return failure + QStringLiteral("\nДодано записів до зупинки: %1.").arg(m_addedCount);
}

// The list lays all its rows out again after every insert, so rows of a long
// import go in a few times a second, not with every batch the walk hands over.
void ImportSession::showImportedRows()
{
    m_rowsToShowTimer->stop();
    if (m_rowsToShow.isEmpty())
        return;
    m_window.appendRows(m_rowsToShow);
    m_rowsToShow.clear();
}

void ImportSession::dropImportedRows()
{
    m_rowsToShowTimer->stop();
    m_rowsToShow.clear();
}

QString ImportSession::importProgressText() const
{
    return QStringLiteral("Знайдено файлів: %1").arg(m_import->deliveredCount());
}

void ImportSession::showImportProgress()
{
    if (!isRunning() || m_importProgress)
        return;
    m_importProgress = new QProgressDialog(&m_window.widget());
    m_importProgress->setObjectName(QStringLiteral("ImportProgress"));
    m_importProgress->setWindowTitle(m_window.applicationTitle());
    m_importProgress->setLabelText(importProgressText());
    m_importProgress->setCancelButtonText(QStringLiteral("Скасувати"));
    m_importProgress->setRange(0, 0);
    m_importProgress->setMinimumDuration(0);
    m_importProgress->setAutoClose(false);
    m_importProgress->setAutoReset(false);
    connect(m_importProgress, &QProgressDialog::canceled, m_import, &FolderImportJob::cancel);
    m_importProgress->show();
}

void ImportSession::importFinished(const FolderWalkSummary &summary)
{
    showImportedRows();
    m_importProgressDelay->stop();
    if (m_importProgress) {
        m_importProgress->hide();
        m_importProgress->deleteLater();
        m_importProgress = nullptr;
        KeyboardReturn::giveBack(&m_window.widget(), m_window.widget().focusWidget());
    }
    m_window.lockListButton(PlaylistWindow::ListButton::Add, false);
    if (summary.rootErrno != 0)
        throw EInOutError(summary.errorText);
    // A walk that failed once a write error had stopped it adds no second report;
    // one that stopped by itself counts what it added, as a failed write does.
    const bool writeFailed = std::exchange(m_importFailed, false);
    if (summary.failure) {
        if (writeFailed)
            return;
        m_window.setCountLabel();
        try {
            std::rethrow_exception(summary.failure);
        } catch (const AppError &error) {
            throw EInOutError(withAddedCount(error.text()));
        }
    }
    if (!writeFailed)
        m_window.setCountLabel();
    reportImportSkips(summary);
    reportEmptyDrop(summary);
}

// A drop that found nothing to add, and left nothing out that a report names,
// says so: otherwise it would look as if the drop had not been taken.
void ImportSession::reportEmptyDrop(const FolderWalkSummary &summary)
{
    const QString mask = std::exchange(m_dropMask, QString());
    if (mask.isEmpty() || summary.filesFound > 0 || !summary.skippedFolders.isEmpty() ||
        !summary.unplayableFiles.isEmpty() || summary.lineBreakFiles > 0 ||
        summary.tooLongPaths > 0 || summary.tooLongFolders > 0)
        return;
    m_window.showStatus(QStringLiteral("Нічого не додано: немає файлів %1.").arg(mask),
                        emptyDropShownMs);
}

void ImportSession::reportImportSkips(const FolderWalkSummary &summary)
{
    if (!summary.skippedFolders.isEmpty()) {
        m_window.showMessage(QStringLiteral("ГЛЮК!\rНадто багато інформації для переробки!\r"
                                            "Вкажіть точніше музичну теку!"));
        QStringList folders;
        for (const QByteArray &folder : summary.skippedFolders)
            folders << QString::fromUtf8(folder);
        m_window.showMessage(QStringLiteral("Не вдалося відкрити теки:\n") +
                             folders.join(QLatin1Char('\n')));
    }
    if (summary.lineBreakFiles > 0) {
        m_window.showMessage(QStringLiteral("Пропущено файлів із розривом рядка в назві: %1")
                                 .arg(summary.lineBreakFiles));
    }
    if (!summary.unplayableFiles.isEmpty())
        m_window.showMessage(unplayableFilesText(summary.unplayableFiles));
    if (summary.tooLongPaths > 0) {
        m_window.showMessage(
            QStringLiteral("Пропущено файлів, шлях до яких довший за %1 байтів: %2")
                .arg(kMaxPathBytes)
                .arg(summary.tooLongPaths));
    }
    if (summary.tooLongFolders > 0) {
        m_window.showMessage(QStringLiteral("Пропущено тек, шлях до яких довший за %1 байтів: %2")
                                 .arg(kMaxPathBytes)
                                 .arg(summary.tooLongFolders));
    }
}
