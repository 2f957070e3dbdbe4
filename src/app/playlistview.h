#pragma once

#include <QAbstractItemView>

// The playlist's list: one column of rows of one fixed height, scrolled a row
// at a time. Every place it computes (where a row is, which row a point hits,
// what to paint) is arithmetic on the row height, so a list of tens of
// millions of rows costs nothing more to show, grow or shrink than a short
// one; a general list view lays all its rows out again on every change.
class PlaylistView : public QAbstractItemView {
    Q_OBJECT

public:
    explicit PlaylistView(int rowHeight, QWidget *parent = nullptr);

    int rowHeight() const { return m_rowHeight; }
    // The row shown at the top.
    int topRow() const;

    QRect visualRect(const QModelIndex &index) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint &point) const override;
    int sizeHintForRow(int row) const override;
    void setModel(QAbstractItemModel *model) override;
    // The view's own search walks every row on each key: typing is served by a
    // search of the names on a worker instead (ListFindKeys).
    void keyboardSearch(const QString &) override {}

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override { return 0; }
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex &) const override { return false; }
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection &selection) const override;
    void paintEvent(QPaintEvent *event) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event) const override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void selectionChanged(const QItemSelection &selected,
                          const QItemSelection &deselected) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    int rowCount() const;
    // Rows that fit in the viewport whole (at least one).
    int rowsPerPage() const;
    QRect rowRect(int row) const;
    // The scroll range follows the row count at once: it costs nothing to work out.
    void rowCountChanged();
    void selectFramedRow();
    // Tells a screen reader that the focus is on row `row` of the list.
    void announceFocusedRow(int row);
    // The same for the current row, if the list still has the keyboard.
    void announceCurrentRow();

    const int m_rowHeight;
};
