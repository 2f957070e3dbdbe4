/*
 * Serves the names to the view by role and keeps two marks beside them, the set of missing rows
 * and the playing row, both held as row numbers. Replacing the names therefore drops both marks,
 * while appending keeps them, as earlier rows do not move. Both changes hold a NamesChange on the
 * finder from before the names are touched until the view has been told.
 */
#include "playlist/playlistmodel.h"

#include "core/disposal.h"
#include "playlist/rowtext.h"

#include <utility>

#include <QColor>
#include <QFont>
#include <QSize>

int PlaylistModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_names.size());
}

QVariant PlaylistModel::data(const QModelIndex &index, int role) const
{
    // Past this check the row is within m_names, which rowText() relies on for its at().
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return rowText(index.row());
    case Qt::SizeHintRole:
        return QSize(0, rowHeight);
    case Qt::ForegroundRole:
        return isFileMissing(index.row()) ? QVariant(missingFileColor()) : QVariant();
    case Qt::FontRole:
        return rowFont(index.row());
    case FileMissingRole:
        return isFileMissing(index.row());
    case PlayingRole:
        return index.row() == m_playingRow;
    default:
        return {};
    }
}

void PlaylistModel::setNames(NameList names)
{
    const RowFinder::NamesChange change(m_finder);
    beginResetModel();
    m_missing.clear();
    m_playingRow = -1;
    // The old list is taken out whole, so that the reset does not wait for its names to be freed.
    NameList old = std::exchange(m_names, std::move(names));
    endResetModel();
    DisposeInBackground(std::move(old));
}

void PlaylistModel::appendNames(const QList<QByteArray> &names)
{
    // An empty list would give a last row before the first, which beginInsertRows() does not
    // allow.
    if (names.isEmpty())
        return;
    const int first = rowCount();
    const RowFinder::NamesChange change(m_finder);
    // The last row is inclusive: three names added to five rows are announced as 5 to 7.
    beginInsertRows({}, first, first + int(names.size()) - 1);
    for (const QByteArray &name : names)
        m_names.append(name);
    endInsertRows();
}

void PlaylistModel::clear()
{
    setNames({});
}

void PlaylistModel::setFileMissing(int row, bool missing)
{
    if (row < 0 || row >= rowCount() || isFileMissing(row) == missing)
        return;
    if (missing)
        m_missing.insert(row);
    else
        m_missing.remove(row);
    const QModelIndex changed = index(row);
    Q_EMIT dataChanged(changed, changed, {Qt::ForegroundRole, Qt::FontRole});
}

void PlaylistModel::setPlayingRow(int row)
{
    if (row < 0 || row >= rowCount())
        row = -1;
    if (row == m_playingRow)
        return;
    const int previous = std::exchange(m_playingRow, row);
    // Both rows are redrawn, as the bold moves from one to the other: 3 to 7 reports both, -1 to 7
    // only row 7.
    for (const int changed : {previous, row})
        if (changed >= 0)
            Q_EMIT dataChanged(index(changed), index(changed), {Qt::FontRole, PlayingRole});
}

// Only the weight and the slant are set: the list's own font fills in the rest.
QVariant PlaylistModel::rowFont(int row) const
{
    const bool missing = isFileMissing(row);
    const bool playing = row == m_playingRow;
    if (!missing && !playing)
        return {};
    QFont font;
    font.setItalic(missing);
    font.setBold(playing);
    return font;
}

QColor PlaylistModel::missingFileColor()
{
    // 4.73:1 against the list's sky blue (166, 202, 240), 12.3:1 being black's.
    return QColor(80, 80, 80);
}

QString PlaylistModel::rowText(int row) const
{
    return RowText(row, m_names.at(row));
}
