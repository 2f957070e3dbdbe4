/*
 * A flat list model that records which rows data() was asked to show, and announces rows added or
 * removed.
 */
#pragma once

#include <QAbstractListModel>
#include <QSet>

// As many rows as asked for, each "row <n>"; counts the rows a view asked for.
class CountingModel : public QAbstractListModel {
public:
    explicit CountingModel(int rows) : m_rows(rows) {}

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : m_rows;
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        asked.insert(index.row());
        return QStringLiteral("row %1").arg(index.row());
    }
    void removeRow(int row)
    {
        beginRemoveRows({}, row, row);
        --m_rows;
        endRemoveRows();
    }
    void appendRows(int count)
    {
        // The range is inclusive: 5 rows plus 3 announces 5 to 7.
        beginInsertRows({}, m_rows, m_rows + count - 1);
        m_rows += count;
        endInsertRows();
    }

    // Mutable because data() is const; a row asked for twice counts once.
    mutable QSet<int> asked;

private:
    int m_rows;
};
