#include "app/tform1.h"

#include "app/conversationgate.h"
#include "app/importsession.h"
#include "app/playlistedits.h"
#include "app/playlistview.h"
#include "playlist/playlistmodel.h"

#include <QCheckBox>
#include <QMenu>
#include <QScopeGuard>

// The list: its rows as the playlist file holds them, the keys and clicks on
// them, and the list's context menu.

namespace {

const QString countPrefix = QStringLiteral("Завантажено файлів: ");
const QString emptyPlaylistText = QStringLiteral("Файлів у плейлісті не знайдено!");
const QString changedOutsideText =
    QStringLiteral("Плейліст змінено іншою програмою: список перечитано.");
constexpr int changedOutsideShownMs = 8000;
const QString nothingPlaysText = QStringLiteral("Зараз нічого не грає.");
constexpr int nothingPlaysShownMs = 4000;
const QString playlistsFilter = QStringLiteral("Плейлісти (*.m3u *.m3u8 *.pls)");

} // namespace

void TForm1::setCountLabel()
{
    setCountText(countPrefix + QString::number(FileCount));
}

void TForm1::appendRows(const QList<QByteArray> &names)
{
    m_model->appendNames(names);
    FileCount += int32_t(names.size());
}

void TForm1::linesAppended(const FileSignature &before)
{
    m_edits->undo().dropIfStale();
    m_edits->linesAppended(before);
}

void TForm1::LoadPlaylist()
{
    loadPlaylistFinding(QList<PlaylistFile::Lookup>{});
}

// LoadPlaylist, finding the line of `lookup` on the way; -1 when it is not there.
qsizetype TForm1::loadPlaylistFinding(const PlaylistFile::Lookup &lookup)
{
    return loadPlaylistFinding(QList<PlaylistFile::Lookup>{lookup}).front();
}

QList<qsizetype> TForm1::loadPlaylistFinding(const QList<PlaylistFile::Lookup> &lookups)
{
    forgetRows();
    PlaylistFile::Loaded loaded = m_playlist.load(lookups);
    if (loaded.created)
        return loaded.foundLines;
    showRows(std::move(loaded.names));
    return loaded.foundLines;
}

void TForm1::loadPlaylistThen(const QList<PlaylistFile::Lookup> &lookups,
                              std::function<void(const QList<qsizetype> &found)> shown)
{
    forgetRows();
    m_edits->load(lookups, std::move(shown));
}

// No rows and no count while the file is read.
void TForm1::forgetRows()
{
    m_imports->dropImportedRows();
    FileCount = 0;
    m_model->clear();
    setCountText(QString());
}

// The rows of the file as just read or written, and the count (or the word
// that there is none).
void TForm1::showRows(NameList names)
{
    m_queuedTarget = 0;
    FileCount = int32_t(names.size());
    m_model->setNames(std::move(names));
    if (FileCount == 0)
        showMessage(emptyPlaylistText);
    else
        setCountLabel();
}

bool TForm1::reloadChangedPlaylist()
{
    // A worker reads the file as this object knows it: it is read again afterwards.
    if (isFileHeld() || m_playlist.isUnchanged())
        return false;
    const bool known = m_rememberedRow >= 0 && m_rememberedRow == selectedRow();
    const PlaylistFile::Lookup selected{m_rememberedPath, known ? m_rememberedRow : -1};
    m_rememberedRow = -1;
    loadPlaylistThen({selected}, [this](const QList<qsizetype> &found) {
        showStatus(changedOutsideText, changedOutsideShownMs);
        selectRow(int(found.front()));
    });
    return true;
}

// Reads the path of the selected row while the file still matches the list,
// so that a reload after a change by another program can find the entry again.
void TForm1::rememberSelectedEntry()
{
    m_rememberedRow = -1;
    const int row = selectedRow();
    if (row < 0 || !m_playlist.isUnchanged())
        return;
    try {
        m_rememberedPath = m_playlist.readEntry(row);
        m_rememberedRow = row;
    } catch (...) {
        // Bookkeeping only: the next operation on the file reports what is wrong with it.
    }
}

TForm1::RowsInPlay TForm1::rowsInPlay() const
{
    return {m_model->playingRow(), m_queuedTarget >= 2 ? int(m_queuedTarget - 2) : -1};
}

void TForm1::setRowsInPlay(RowsInPlay rows)
{
    m_model->setPlayingRow(rows.playing);
    m_queuedTarget = rows.queued >= 0 ? rows.queued + 2 : 0;
    // The title names the playing entry by its row: it follows the row's new
    // number, without a word to a reader, as nothing new started.
    if (rows.playing >= 0 && m_applicationTitle != productTitle) {
        if (const QString text = m_model->rowText(rows.playing); text != m_applicationTitle)
            setApplicationTitle(text, false);
    }
}

void TForm1::BitBtn1Click()
{
    m_edits->clear();
}

void TForm1::clearRows()
{
    m_queuedTarget = 0;
    m_imports->dropImportedRows();
    m_model->clear();
    FileCount = 0;
}

void TForm1::ListBox1KeyDown(int key)
{
    if (key == Qt::Key_Delete)
        m_edits->removeSelected();
}

void TForm1::showRewrittenRows(NameList names)
{
    m_imports->dropImportedRows();
    showRows(std::move(names));
}

void TForm1::jumpToPlayingRow()
{
    const int row = m_model->playingRow();
    if (row < 0) {
        showStatus(nothingPlaysText, nothingPlaysShownMs);
        return;
    }
    selectRow(row);
    ListBox1->scrollTo(m_model->index(row), QAbstractItemView::PositionAtCenter);
    ListBox1->setFocus(Qt::ShortcutFocusReason);
}

void TForm1::ListBox1KeyPress(QChar key)
{
    if (key == QLatin1Char('\r')) {
        if (selectedRow() >= 0)
            ListBox1DblClick();
    } else if (key == QLatin1Char(' ')) {
        showMessage(QStringLiteral("probel"));
    }
}

void TForm1::ListBox1DblClick()
{
    reloadChangedPlaylist();
    const int row = selectedRow();
    if (row < 0)
        return;
    TargetLine = row + 2;
    // The clicked row plays even with shuffle on; shuffle is back on afterwards.
    const bool shuffle = rand->isChecked();
    rand->setChecked(false);
    const auto restoreShuffle = qScopeGuard([&] { rand->setChecked(shuffle); });
    PlayTarget();
}

// The menu pops up without a loop of its own: its items run from the window's loop.
void TForm1::ListBox1ContextPopup(const QPoint &pos)
{
    AddPlaylistItem->setEnabled(!isListBusy());
    // An empty list has nothing to save and nothing to look for.
    SavePlaylistItem->setEnabled(!m_edits->isRewriting() && FileCount > 0);
    FindMovedItem->setEnabled(!isListBusy() && FileCount > 0);
    RestoreListItem->setEnabled(m_edits->canRestore());
    showReplayGain();
    // What the list was last counted to hold shows at once; a new count of it
    // as it is now updates the items while the menu is open.
    tidyCountsChanged();
    m_edits->countTidyable();
    PopupMenu1->popup(ListBox1->viewport()->mapToGlobal(pos));
}

void TForm1::tidyCountsChanged()
{
    RemoveRepeatsItem->setEnabled(m_edits->canTidy(PlaylistTidy::Kind::Repeats));
    RemoveMissingItem->setEnabled(m_edits->canTidy(PlaylistTidy::Kind::MissingFiles));
}

void TForm1::ReplayGainItemClick(MediaDevice::ReplayGain mode)
{
    MediaPlayer1->setReplayGain(mode);
    showReplayGain();
}

void TForm1::RemoveRepeatsItemClick()
{
    m_edits->tidy(PlaylistTidy::Kind::Repeats);
}

void TForm1::RemoveMissingItemClick()
{
    m_edits->tidy(PlaylistTidy::Kind::MissingFiles);
}

void TForm1::AddPlaylistItemClick()
{
    if (isListBusy())
        return;
    const QByteArray path =
        m_conversations->openFile(QStringLiteral("Оберіть плейліст"), playlistsFilter);
    if (!path.isEmpty())
        ImportPlaylists({path});
}

void TForm1::SavePlaylistItemClick()
{
    m_edits->saveAsPlaylist();
}

void TForm1::FindMovedItemClick()
{
    m_edits->findMoved();
}

void TForm1::RestoreListItemClick()
{
    m_edits->restoreCleared();
}
