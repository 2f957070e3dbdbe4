#pragma once

#include "playlist/namelist.h"
#include "playlist/rowfinder.h"

#include <QAbstractListModel>
#include <QColor>
#include <QList>
#include <QSet>

// The rows of the playlist list: row i shows "i+1. name". It holds only the
// names; paths are always read back from the playlist file.
class PlaylistModel : public QAbstractListModel {
    Q_OBJECT

public:
    static constexpr int rowHeight = 13;
    // True for a row whose file is known to be gone.
    static constexpr int FileMissingRole = Qt::UserRole + 1;
    // True for the row of the entry playing.
    static constexpr int PlayingRole = Qt::UserRole + 2;

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    void setNames(NameList names);
    void appendNames(const QList<QByteArray> &names);
    void clear();
    // The text of a row, as the list shows it.
    QString rowText(int row) const;

    // Rows whose file is known to be gone are drawn in a darker grey and in
    // italics; their text stays. What is known is forgotten when the rows are
    // set anew.
    void setFileMissing(int row, bool missing);
    bool isFileMissing(int row) const { return m_missing.contains(row); }
    static QColor missingFileColor();

    // The row of the entry playing is drawn in bold, its text unchanged; -1 for
    // none. Forgotten, as which files are missing is, when the rows are set anew.
    void setPlayingRow(int row);
    int playingRow() const { return m_playingRow; }

    // Finds rows by their text on a worker, over these very names.
    RowFinder &rowFinder() { return m_finder; }

private:
    QVariant rowFont(int row) const;

    NameList m_names;
    // Reads m_names, so it goes before them; every change of them holds it off.
    RowFinder m_finder{m_names};
    QSet<int> m_missing;
    int m_playingRow = -1;
};
