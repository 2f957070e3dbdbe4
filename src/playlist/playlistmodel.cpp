#include "playlist/playlistmodel.h"

#include "playlist/disposal.h"
#include "playlist/rowtext.h"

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
    default:
        return {};
    }
}

void PlaylistModel::setNames(NameList names)
{
    beginResetModel();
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

QString PlaylistModel::rowText(int row) const
{
    return RowText(row, m_names.at(row));
}
