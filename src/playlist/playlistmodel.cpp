#include "playlist/playlistmodel.h"

#include "core/disposal.h"
#include "playlist/rowtext.h"

#include <QColor>
#include <QSize>

int PlaylistModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_names.size());
}

QVariant PlaylistModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return rowText(index.row());
    case Qt::SizeHintRole:
        return QSize(0, rowHeight);
    case Qt::ForegroundRole:
        return isFileMissing(index.row()) ? QVariant(missingFileColor()) : QVariant();
    case FileMissingRole:
        return isFileMissing(index.row());
    default:
        return {};
    }
}

void PlaylistModel::setNames(NameList names)
{
    beginResetModel();
    m_missing.clear();
    NameList old = std::exchange(m_names, std::move(names));
    endResetModel();
    DisposeInBackground(std::move(old));
}

void PlaylistModel::appendNames(const QList<QByteArray> &names)
{
    if (names.isEmpty())
        return;
    const int first = rowCount();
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
    Q_EMIT dataChanged(changed, changed, {Qt::ForegroundRole});
}

QColor PlaylistModel::missingFileColor()
{
    return QColor(128, 128, 128);
}

QString PlaylistModel::rowText(int row) const
{
    return RowText(row, m_names.at(row));
}
