#pragma once

#include <QAccessible>
#include <QModelIndex>
#include <QPointer>

class PlaylistView;

// What a screen reader is told about one row of the playlist's list: a list
// item named by the row's text, selected and focused as the list shows it,
// checked and described as playing when its entry plays.
// It holds only the view and the row number and asks the view for the rest,
// so it stays right however the list scrolls or repaints; the list's own
// interface makes one only when asked for that row.
class PlaylistRowAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    PlaylistRowAccessible(PlaylistView *view, int row);

    int row() const { return m_row; }

    bool isValid() const override;
    QObject *object() const override { return nullptr; }
    QWindow *window() const override;
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    bool isSelected() const override;
    QList<QAccessibleInterface *> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface *> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return 0; }
    int rowIndex() const override { return m_row; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface *table() const override { return parent(); }

private:
    QModelIndex index() const;
    bool isPlaying() const;

    QPointer<PlaylistView> m_view;
    const int m_row;
};
