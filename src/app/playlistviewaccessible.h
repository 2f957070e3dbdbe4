#pragma once

#include <QAccessibleWidget>
#include <QHash>

class PlaylistView;

// What a screen reader is told about the playlist's list: a list with one item
// per row, each named by the row's text, the selected row selected and, while
// the list has the focus, focused. An item is made only when a reader asks for
// its row and is kept until the rows change, so a list of tens of millions of
// rows costs no more than the rows a reader has looked at.
class PlaylistViewAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit PlaylistViewAccessible(PlaylistView *view);
    ~PlaylistViewAccessible() override;

    // Makes every PlaylistView answer with this interface; once is enough.
    static void install();

    QAccessible::Role role() const override { return QAccessible::List; }
    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *focusChild() const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    QAccessibleInterface *caption() const override { return nullptr; }
    QAccessibleInterface *summary() const override { return nullptr; }
    QAccessibleInterface *cellAt(int row, int column) const override;
    int selectedCellCount() const override { return selectedRowCount(); }
    QList<QAccessibleInterface *> selectedCells() const override;
    QString columnDescription(int) const override { return {}; }
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override;
    int columnCount() const override { return 1; }
    int rowCount() const override { return childCount(); }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override;
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override;
    bool selectRow(int row) override;
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent *event) override;

    // Items made so far and not yet dropped.
    qsizetype itemsMade() const { return m_rows.size(); }

private:
    PlaylistView *view() const;
    // Drops the items of rows from `first` on: their rows now show other entries.
    void dropRowsFrom(int first);

    mutable QHash<int, QAccessible::Id> m_rows;
};
