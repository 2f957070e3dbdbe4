#include "app/playlistedits.h"

#include "app/conversationgate.h"
#include "core/disposal.h"
#include "core/timeleft.h"
#include "playlist/playlistexportjob.h"
#include "playlist/playlistfile.h"
#include "playlist/playlistloadjob.h"
#include "playlist/playlistremovaljob.h"
#include "playlist/relocationjob.h"
#include "playlist/tidycensus.h"

#include <algorithm>
#include <QWidget>
#include <sys/stat.h>
#include <utility>

namespace {

const QString m3u8Filter = QStringLiteral("Плейліст M3U8 (*.m3u8)");
constexpr int playlistSavedShownMs = 8000;
const QString clearedText =
    QStringLiteral("Список очищено. Повернути: Ctrl+Z або «Повернути список» у меню.");
constexpr int clearedShownMs = 15000;
constexpr int tidiedShownMs = 8000;

// A name picked without the extension of an m3u playlist is given ".m3u8".
QByteArray withM3u8Suffix(const QByteArray &path)
{
    const QByteArray lower = path.toLower();
    return lower.endsWith(".m3u8") || lower.endsWith(".m3u") ? path : path + ".m3u8";
}

// Where an entry's row is once row `removed` is gone: one up when it was
// below, none when it was the one taken out.
int rowAfterRemoval(int row, int removed)
{
    if (removed < 0 || row < removed)
        return row;
    return row == removed ? -1 : row - 1;
}

PlaylistWindow::RowsInPlay rowsAfterRemoval(PlaylistWindow::RowsInPlay rows, int removed)
{
    return {rowAfterRemoval(rows.playing, removed), rowAfterRemoval(rows.queued, removed)};
}

} // namespace

PlaylistEdits::PlaylistEdits(PlaylistWindow &window, PlaylistFile &playlist,
                             ConversationGate &conversations)
    : QObject(&window.widget()), m_window(window), m_playlist(playlist),
      m_conversations(conversations), m_removal(new PlaylistRemovalJob(this)),
      m_relocation(new RelocationJob(this)), m_census(new TidyCensus(this)),
      m_export(new PlaylistExportJob(this)), m_load(new PlaylistLoadJob(this)), m_undo(playlist)
{
    connect(m_removal, &PlaylistRemovalJob::finished, this,
            [this] { m_window.guarded([this] { rewriteFinished(); }); });
    connect(m_census, &TidyCensus::finished, this,
            [this] { m_window.guarded([this] { m_window.tidyCountsChanged(); }); });
    connect(m_relocation, &RelocationJob::finished, this,
            [this] { m_window.guarded([this] { relocationFinished(); }); });
    connect(m_export, &PlaylistExportJob::finished, this,
            [this] { m_window.guarded([this] { saveFinished(); }); });
    connect(m_load, &PlaylistLoadJob::finished, this,
            [this] { m_window.guarded([this] { loadFinished(); }); });
}

PlaylistEdits::~PlaylistEdits() = default;

bool PlaylistEdits::stopWork(std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    const bool removalStopped = m_removal->stop(bound);
    const bool relocationStopped = m_relocation->stop(TimeLeft(deadline));
    const bool censusStopped = m_census->stop(TimeLeft(deadline));
    const bool exportStopped = m_export->stop(TimeLeft(deadline));
    const bool loadStopped = m_load->stop(TimeLeft(deadline));
    // What the stopped workers still post is not for a window that is going.
    m_removal->disconnect(this);
    m_relocation->disconnect(this);
    m_census->disconnect(this);
    m_export->disconnect(this);
    m_load->disconnect(this);
    return removalStopped && relocationStopped && censusStopped && exportStopped && loadStopped;
}

bool PlaylistEdits::isRemoving() const
{
    return m_removal->isRunning();
}

bool PlaylistEdits::isRewriting() const
{
    return holdsFile() || m_relocationAsked;
}

bool PlaylistEdits::holdsFile() const
{
    return m_removal->isRunning() || m_relocation->isRunning() || m_export->isRunning() ||
           m_load->isRunning();
}

void PlaylistEdits::clear()
{
    if (isRewriting())
        return;
    // The user has not seen what the file holds now: it is shown, and nothing is cleared.
    if (m_window.reloadChangedPlaylist())
        return;
    // What would keep the list from coming back is said first: the user may
    // rather not clear it then.
    const bool holdsEntries = m_window.fileCount() > 0;
    if (const QString blocker = m_undo.keepBlocker();
        holdsEntries && !blocker.isEmpty() &&
        !m_conversations.ask(m_window.applicationTitle(),
                             blocker + QStringLiteral("\rОчистити список однаково?")))
        return;
    const QList<PlaylistFile::Lookup> inPlay = entriesInPlay();
    const bool kept = m_undo.clearKeeping();
    m_keptInPlay = inPlay;
    m_window.clearRows();
    m_window.setCountLabel();
    if (kept)
        m_window.showStatus(clearedText, clearedShownMs);
    else if (holdsEntries && m_undo.keepBlocker().isEmpty())
        m_window.showMessage(QStringLiteral("Список очищено, але його не можна буде повернути.\r") +
                             m_undo.keepFailure());
}

bool PlaylistEdits::canRestore()
{
    return !m_window.isListBusy() && m_undo.canRestore();
}

// The kept list is renamed back over the playlist in one step and loaded.
// Refused while the list takes no other edit, and when the file is no longer
// the empty one the clear left: a list added since would be lost. The
// entries playing, queued and selected are found on their rows again.
void PlaylistEdits::restoreCleared()
{
    if (m_window.isListBusy() || m_window.reloadChangedPlaylist())
        return;
    const QList<PlaylistFile::Lookup> lookups = entriesToFindAfterUndo();
    if (!m_undo.restore()) {
        if (const QString refusal = m_undo.takeRefusal(); !refusal.isEmpty())
            m_window.showMessage(refusal);
        return;
    }
    m_keptInPlay.clear();
    m_window.loadPlaylistThen(lookups, [this](const QList<qsizetype> &found) {
        m_window.setRowsInPlay({int(found[0]), int(found[1])});
        if (found[2] >= 0) {
            m_window.selectRow(int(found[2]));
            m_window.rememberSelectedEntry();
        }
        m_window.showStatus(QStringLiteral("Повернуто записів: %1.").arg(m_window.fileCount()),
                            clearedShownMs);
    });
}

// A long file is read on the worker; until it is done the list takes no edit,
// and what an import finds waits.
void PlaylistEdits::load(const QList<PlaylistFile::Lookup> &lookups,
                         std::function<void(const QList<qsizetype> &found)> shown)
{
    bool created = false;
    FileHandle file = m_playlist.openToLoad(&created);
    if (created) {
        if (shown)
            shown(QList<qsizetype>(lookups.size(), -1));
        return;
    }
    struct stat info;
    if (::fstat(file.fd(), &info) == 0 && m_load->runsInBackground(info.st_size) &&
        !m_load->isRunning()) {
        m_load->start(m_playlist, std::move(file), lookups);
        m_shownAfterLoad = std::move(shown);
        lockEdits(true);
        return;
    }
    PlaylistFile::Loaded loaded = m_playlist.adoptLines(m_playlist.readLines(file, lookups));
    m_window.showRewrittenRows(std::move(loaded.names));
    if (shown)
        shown(loaded.foundLines);
}

void PlaylistEdits::loadFinished()
{
    lockEdits(false);
    // The lines an import found meanwhile follow the file's.
    m_window.fileReleased();
    const auto shown = std::exchange(m_shownAfterLoad, {});
    PlaylistFile::Loaded loaded = m_playlist.adoptLines(m_load->takeResult());
    m_window.showRewrittenRows(std::move(loaded.names));
    if (shown)
        shown(loaded.foundLines);
}

// The entries playing, queued and selected, in this order, as lookups in the
// file as it is now (none for a row that is not there).
QList<PlaylistFile::Lookup> PlaylistEdits::entriesInPlay() const
{
    const PlaylistWindow::RowsInPlay inPlay = m_window.rowsInPlay();
    QList<PlaylistFile::Lookup> entries;
    for (const int row : {inPlay.playing, inPlay.queued, m_window.selectedRow()}) {
        PlaylistFile::Lookup entry;
        try {
            if (row >= 0 && row < m_window.fileCount())
                entry = {m_playlist.readEntry(row), row};
        } catch (...) {
            // Bookkeeping only: the edit itself reports what is wrong with the file.
        }
        entries.append(entry);
    }
    return entries;
}

// What the list an undo brings back is searched for: each entry as it is in
// play now, near the row it had in that list when it was kept. After a clear
// the playing entry has no row: it is looked for while the same file still
// plays, and the queued one with it.
QList<PlaylistFile::Lookup> PlaylistEdits::entriesToFindAfterUndo() const
{
    QList<PlaylistFile::Lookup> lookups = entriesInPlay();
    for (qsizetype i = 0; i < lookups.size() && i < m_keptInPlay.size(); ++i) {
        PlaylistFile::Lookup &now = lookups[i];
        const PlaylistFile::Lookup &kept = m_keptInPlay[i];
        if (now.nearLine < 0 || (kept.nearLine >= 0 && kept.path == now.path))
            now = kept;
    }
    if (m_window.rowsInPlay().playing >= 0)
        return lookups;
    const std::optional<QByteArray> inPlay = m_window.fileInPlay();
    const bool playing = inPlay.has_value();
    const QByteArray file = inPlay.value_or(QByteArray());
    if (playing && file == lookups[0].path)
        return lookups;
    // The queued entry may have begun since, without a row: it is the one
    // playing then, and selected, as a track that starts is.
    if (playing && lookups[1].nearLine >= 0 && file == lookups[1].path) {
        lookups[0] = lookups[1];
        lookups[2] = lookups[1];
    } else {
        lookups[0] = {};
    }
    lookups[1] = {};
    return lookups;
}

void PlaylistEdits::removeSelected()
{
    // While a deletion is being written, the list takes no other edit.
    if (isRewriting())
        return;
    // The selected row may name another entry in the file as it is now.
    if (m_window.reloadChangedPlaylist())
        return;
    const int row = m_window.selectedRow();
    // What an import finds while the deletion is written waits for it.
    if (row >= 0 && m_removal->runsInBackground(m_playlist.byteSize())) {
        removeInBackground(row);
        return;
    }
    const PlaylistWindow::RowsInPlay inPlay = m_window.rowsInPlay();
    if (row >= 0)
        m_playlist.removeEntry(row);
    m_window.LoadPlaylist();
    m_window.setRowsInPlay(rowsAfterRemoval(inPlay, row));
    selectInPlaceOf(row);
}

// The row that took the deleted one's place is selected (the new last one
// when the last went), so that the user goes on from there; a reader says it
// as the list's focus moves to it.
void PlaylistEdits::selectInPlaceOf(int removed)
{
    if (removed < 0 || m_window.fileCount() == 0)
        return;
    m_window.selectRow(std::min(removed, int(m_window.fileCount()) - 1));
}

// A long playlist is rewritten on a worker: the window goes on repainting and
// playing (the rows still read the file as it was), and takes no other edit
// of the list until the new file is in place.
void PlaylistEdits::removeInBackground(int row)
{
    m_playlist.beginRemoval();
    m_removal->start(m_playlist, row);
    m_removedRow = row;
    lockEdits(true);
}

void PlaylistEdits::lockEdits(bool locked)
{
    m_window.lockListButton(PlaylistWindow::ListButton::Remove, locked);
    m_window.lockListButton(PlaylistWindow::ListButton::Add, locked);
}

// The file the worker wrote, taken over; when the worker failed, the
// replacement is given up and the failure goes on.
NameList PlaylistEdits::takeWorkerRewrite()
{
    lockEdits(false);
    try {
        return m_playlist.finishRemoval(m_removal->takeResult());
    } catch (...) {
        abandonRewrite();
        throw;
    }
}

// A tidy-up also gives up the second name it gave the old file for the undo.
void PlaylistEdits::abandonRewrite()
{
    m_playlist.abandonRemoval();
    if (m_tidy)
        m_undo.abandonReplacing(std::exchange(m_tidy, std::nullopt)->kept);
}

void PlaylistEdits::removalFinished()
{
    NameList names = takeWorkerRewrite();
    const PlaylistWindow::RowsInPlay inPlay = m_window.rowsInPlay();
    const int selected = m_window.selectedRow();
    m_window.showRewrittenRows(std::move(names));
    m_window.setRowsInPlay(rowsAfterRemoval(inPlay, m_removedRow));
    // A row the user selected while the file was written keeps its entry.
    if (selected == m_removedRow)
        selectInPlaceOf(m_removedRow);
    else
        m_window.selectRow(rowAfterRemoval(selected, m_removedRow));
}

void PlaylistEdits::rewriteFinished()
{
    // The lines an import found meanwhile follow the new file's.
    m_window.fileReleased();
    if (m_tidy)
        tidyFinished();
    else
        removalFinished();
}

// The old file gets its second name for the undo first; the list is then
// written on the worker as a long deletion is, whatever its length: each
// entry may cost a look at the disk, and a disk may be slow to answer.
void PlaylistEdits::tidy(PlaylistTidy::Kind kind)
{
    if (m_window.isListBusy() || m_window.reloadChangedPlaylist() || m_window.fileCount() == 0)
        return;
    if (const QString blocker = m_undo.keepBlocker();
        !blocker.isEmpty() &&
        !m_conversations.ask(m_window.applicationTitle(),
                             blocker + QStringLiteral("\rПрибрати записи однаково?")))
        return;
    const PlaylistWindow::RowsInPlay inPlay = m_window.rowsInPlay();
    m_keptInPlay = entriesInPlay();
    PendingTidy pending{{inPlay.playing, inPlay.queued, m_window.selectedRow()},
                        std::make_shared<PlaylistTidy::Outcome>(),
                        false};
    m_playlist.beginRemoval();
    pending.kept = m_undo.keepBeforeReplacing();
    m_tidy = std::move(pending);
    const auto write = [this, kind, follow = m_tidy->follow,
                        outcome = m_tidy->outcome](const std::atomic<bool> *cancel) {
        return PlaylistTidy(kind).write(m_playlist, follow, outcome.get(), cancel);
    };
    m_removal->start(write);
    lockEdits(true);
}

void PlaylistEdits::tidyFinished()
{
    showTidied(takeWorkerRewrite());
}

// The rows follow the new file: the bold row stays on the playing entry (on
// the first copy of a repeat), the queued entry begins on its new row, and the
// selection stays on its entry.
void PlaylistEdits::showTidied(NameList names)
{
    const PendingTidy done = std::move(*std::exchange(m_tidy, std::nullopt));
    m_undo.replaced(done.kept);
    const std::vector<PlaylistTidy::FollowedRow> &rows = done.outcome->followed;
    m_window.showRewrittenRows(std::move(names));
    // A queued entry taken out cannot be played: its failure goes on from the
    // row before its place, so that the row now in its place plays next.
    const qsizetype queued =
        rows[1].row >= 0 || done.follow[1] < 0 ? rows[1].row : rows[1].place - 1;
    m_window.setRowsInPlay({int(rows[0].row), int(queued)});
    if (rows[2].row >= 0) {
        m_window.selectRow(int(rows[2].row));
        m_window.rememberSelectedEntry();
    }
    m_window.showStatus(QStringLiteral("Прибрано записів: %1.").arg(done.outcome->removed),
                        tidiedShownMs);
}

void PlaylistEdits::countTidyable()
{
    if (!m_window.isListBusy() && m_window.fileCount() > 0)
        m_census->start(m_playlist);
}

void PlaylistEdits::linesAppended(const FileSignature &before)
{
    m_census->appended(m_playlist, before);
}

bool PlaylistEdits::canTidy(PlaylistTidy::Kind kind) const
{
    if (m_window.isListBusy() || m_window.fileCount() == 0 || !m_playlist.isUnchanged())
        return false;
    const std::optional<PlaylistTidy::Counts> counts = m_census->countsOf(m_playlist.signature());
    if (!counts)
        return false;
    return (kind == PlaylistTidy::Kind::Repeats ? counts->repeats : counts->missing) > 0;
}

// Writes the file's lines, not the rows: a row shows only the name of its entry.
// The lines are read and written on a worker; until it is done the list takes
// no edit, and what an import finds waits.
void PlaylistEdits::saveAsPlaylist()
{
    if (isRewriting())
        return;
    const QByteArray picked = m_conversations.saveFile(QStringLiteral("Зберегти плейліст як"),
                                                       m3u8Filter, m_window.homeDir());
    if (picked.isEmpty() || isRewriting())
        return;
    m_window.reloadChangedPlaylist();
    m_exportTarget = withM3u8Suffix(picked);
    if (m_export->start(m_playlist, m_exportTarget))
        lockEdits(true);
}

void PlaylistEdits::saveFinished()
{
    lockEdits(false);
    m_window.fileReleased();
    const qsizetype leftOut = m_export->takeResult();
    m_window.showStatus(
        QStringLiteral("Плейліст збережено: %1").arg(QString::fromUtf8(m_exportTarget)),
        playlistSavedShownMs);
    if (leftOut > 0)
        m_window.showMessage(
            QStringLiteral("Пропущено записів, які не можна записати в плейліст: %1").arg(leftOut));
}

void PlaylistEdits::findMoved()
{
    // The user has not seen what the file holds now: it is shown, and nothing is searched.
    if (m_window.isListBusy() || m_window.reloadChangedPlaylist())
        return;
    const QByteArray folder = m_window.BrowseForFolder(QStringLiteral("Оберіть теку"));
    if (folder.isEmpty() || m_window.isListBusy() || m_window.reloadChangedPlaylist())
        return;
    if (m_relocation->start(folder, m_playlist))
        lockEdits(true);
}

// The question may have to wait for a box that is open; until it is answered
// the list takes no other edit, as the entries found are those of the file now.
void PlaylistEdits::relocationFinished()
{
    NameList entries = m_relocation->takeEntries();
    Relocation found;
    try {
        found = m_relocation->takeResult();
    } catch (...) {
        lockEdits(false);
        throw;
    }
    const qint64 left = found.missing - found.found;
    if (found.found == 0) {
        lockEdits(false);
        // The paths of a long list take a while to free.
        DisposeInBackground(std::move(entries));
        DisposeInBackground(std::move(found.newPaths));
        m_window.showMessage(
            QStringLiteral("Переміщених файлів не знайдено.\rЛишаються відсутніми: %1.").arg(left));
        return;
    }
    const QString question = QStringLiteral("Можна знайти знову: %1.\rЛишаються відсутніми: "
                                            "%2.\rЗамінити шляхи в плейлісті?")
                                 .arg(found.found)
                                 .arg(left);
    m_relocationAsked = true;
    m_conversations.askWhenFree(m_window.applicationTitle(), question,
                                [this, entries = std::move(entries),
                                 newPaths = std::move(found.newPaths)](bool yes) mutable {
                                    m_relocationAsked = false;
                                    lockEdits(false);
                                    if (yes)
                                        m_window.guarded(
                                            [&] { relocateEntries(entries, newPaths); });
                                    DisposeInBackground(std::move(entries));
                                    DisposeInBackground(std::move(newPaths));
                                });
}

// The whole file is written anew in one replacement; a file another program
// changed since it was read is refused. The rows follow the new file, and the
// selection stays on its row.
void PlaylistEdits::relocateEntries(const NameList &entries, const NameList &newPaths)
{
    const int row = m_window.selectedRow();
    const PlaylistWindow::RowsInPlay inPlay = m_window.rowsInPlay();
    NameList names = m_playlist.adoptReplacement(m_playlist.writeEntries(entries, newPaths));
    m_window.showRewrittenRows(std::move(names));
    // Every entry keeps its row; only paths changed.
    m_window.setRowsInPlay(inPlay);
    m_window.selectRow(row);
    m_window.rememberSelectedEntry();
}
