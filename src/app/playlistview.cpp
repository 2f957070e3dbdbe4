#include "app/playlistview.h"

#include "app/playlistviewaccessible.h"
#include "playlist/playlistmodel.h"

#include <algorithm>
#include <QAccessible>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>

PlaylistView::PlaylistView(int rowHeight, QWidget *parent)
    : QAbstractItemView(parent), m_rowHeight(std::max(1, rowHeight))
{
    setVerticalScrollMode(ScrollPerItem);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionBehavior(SelectRows);
    // A long name is cut in the middle: the row's number and the file's
    // extension stay, and so does the end that tells two long names apart.
    setTextElideMode(Qt::ElideMiddle);
    PlaylistViewAccessible::install();
}

int PlaylistView::rowCount() const
{
    return model() ? model()->rowCount(rootIndex()) : 0;
}

int PlaylistView::rowsPerPage() const
{
    // A row cut off at the bottom is not counted: 250 pixels at a height of 20 give 12 rows. A
    // viewport lower than one row still gives 1, so paging keeps moving.
    return std::max(1, viewport()->height() / m_rowHeight);
}

int PlaylistView::topRow() const
{
    return verticalScrollBar()->value();
}

int PlaylistView::verticalOffset() const
{
    return topRow() * m_rowHeight;
}

QRect PlaylistView::rowRect(int row) const
{
    // With row 100 at the top and a height of 20, row 103 starts at y 60 and row 98 at -40; rows
    // out of view get a rectangle too.
    return {0, (row - topRow()) * m_rowHeight, viewport()->width(), m_rowHeight};
}

QRect PlaylistView::visualRect(const QModelIndex &index) const
{
    if (!index.isValid() || index.parent() != rootIndex())
        return {};
    return rowRect(index.row());
}

QModelIndex PlaylistView::indexAt(const QPoint &point) const
{
    // A negative y has to be refused before the division, which rounds toward zero: -5 / 20 is 0
    // and would hit the top row.
    if (!model() || point.y() < 0 || point.x() < 0 || point.x() >= viewport()->width())
        return {};
    const qint64 row = qint64(topRow()) + point.y() / m_rowHeight;
    if (row >= rowCount())
        return {};
    return model()->index(int(row), 0, rootIndex());
}

void PlaylistView::setModel(QAbstractItemModel *newModel)
{
    // This has to come before the base call: afterwards model() is the new model, and the
    // connections the base has just made to it would be cut.
    if (model())
        disconnect(model(), nullptr, this, nullptr);
    QAbstractItemView::setModel(newModel);
    if (!newModel)
        return;
    // The base's own hook for removal runs before the rows go, while the count is still the old
    // one, so the signal sent afterwards is used. Insertions arrive through rowsInserted().
    connect(newModel, &QAbstractItemModel::rowsRemoved, this, &PlaylistView::rowCountChanged);
    connect(newModel, &QAbstractItemModel::modelReset, this, &PlaylistView::rowCountChanged);
    connect(newModel, &QAbstractItemModel::layoutChanged, this, &PlaylistView::rowCountChanged);
}

void PlaylistView::rowsInserted(const QModelIndex &parent, int start, int end)
{
    QAbstractItemView::rowsInserted(parent, start, end);
    rowCountChanged();
}

// A row that starts or stops playing is checked or unchecked for a screen
// reader, which is told so, as a checked item of any view is.
void PlaylistView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                               const QList<int> &roles)
{
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
    if (!QAccessible::isActive() || !roles.contains(PlaylistModel::PlayingRole) ||
        topLeft.row() != bottomRight.row())
        return;
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent event(this, changed);
    event.setChild(topLeft.row());
    QAccessible::updateAccessibility(&event);
}

void PlaylistView::rowCountChanged()
{
    // The range goes first: when the list shrinks, the bar pulls its value back into range, and
    // the repaint then starts from a top row that exists.
    updateGeometries();
    viewport()->update();
}

int PlaylistView::sizeHintForRow(int) const
{
    return m_rowHeight;
}

void PlaylistView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!index.isValid() || index.parent() != rootIndex())
        return;
    const int row = index.row();
    const int page = rowsPerPage();
    int top = topRow();
    switch (hint) {
    case EnsureVisible:
        // Moves the list as little as possible. With top 10 and a page of 5, row 12 changes
        // nothing, row 17 makes the top 13 (rows 13 to 17), and row 8 makes it 8.
        if (row < top)
            top = row;
        else if (row >= top + page)
            top = row - page + 1;
        break;
    case PositionAtTop:
        top = row;
        break;
    case PositionAtBottom:
        top = row - page + 1;
        break;
    case PositionAtCenter:
        top = row - page / 2;
        break;
    }
    // The bar limits the value to its range, so a top below 0 or past the last page needs no check
    // above.
    verticalScrollBar()->setValue(top);
}

QModelIndex PlaylistView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers)
{
    const int count = rowCount();
    if (count == 0)
        return {};
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return model()->index(0, 0, rootIndex());
    const int page = rowsPerPage();
    int row = current.row();
    switch (cursorAction) {
    case MoveUp:
    case MovePrevious:
        --row;
        break;
    case MoveDown:
    case MoveNext:
        ++row;
        break;
    case MovePageUp:
        row -= page;
        break;
    case MovePageDown:
        row += page;
        break;
    case MoveHome:
        row = 0;
        break;
    case MoveEnd:
        row = count - 1;
        break;
    case MoveLeft:
    case MoveRight:
        break;
    }
    // Steps past either end stop at the end: a page of 12 down from row 95 of 100 gives 107, which
    // becomes 99.
    return model()->index(std::clamp(row, 0, count - 1), 0, rootIndex());
}

void PlaylistView::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command)
{
    const int count = rowCount();
    const QRect area = rect.normalized();
    const qint64 first = qint64(topRow()) + std::max(0, area.top()) / m_rowHeight;
    const qint64 last = std::min<qint64>(count - 1, qint64(topRow()) + area.bottom() / m_rowHeight);
    QItemSelection selection;
    // A rectangle wholly above the viewport is ruled out by its bottom, since a small negative one
    // divides to 0 and would take the top row. When no row is hit, the empty selection is still
    // passed on, so a clearing command clears.
    if (area.bottom() >= 0 && first <= last)
        selection.select(model()->index(int(first), 0, rootIndex()),
                         model()->index(int(last), 0, rootIndex()));
    selectionModel()->select(selection, command);
}

QRegion PlaylistView::visualRegionForSelection(const QItemSelection &selection) const
{
    const int top = topRow();
    // One row more than fits whole, so that the row cut off at the bottom is covered. Longer
    // ranges are clipped to these rows, whatever their length.
    const int bottom = top + rowsPerPage();
    QRegion region;
    for (const QItemSelectionRange &range : selection) {
        if (range.parent() != rootIndex())
            continue;
        const int first = std::max(range.top(), top);
        const int last = std::min(range.bottom(), bottom);
        if (first <= last)
            region += rowRect(first).united(rowRect(last));
    }
    return region;
}

void PlaylistView::paintEvent(QPaintEvent *event)
{
    if (!model())
        return;
    QPainter painter(viewport());
    const QRect area = event->rect();
    const int count = rowCount();
    // Only rows touching the exposed area are drawn: with top 100 and a height of 20, an area from
    // y 45 to 95 gives rows 102 to 104.
    const int first = topRow() + std::max(0, area.top()) / m_rowHeight;
    const int last = std::min(count - 1, topRow() + area.bottom() / m_rowHeight);
    const QModelIndex current = currentIndex();
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model()->index(row, 0, rootIndex());
        // The option is filled anew for each row, so the selected, focused or disabled state of
        // one row does not carry over to the next.
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        option.rect = rowRect(row);
        if (selectionModel() && selectionModel()->isSelected(index))
            option.state |= QStyle::State_Selected;
        if (index == current && hasFocus())
            option.state |= QStyle::State_HasFocus;
        if (!(model()->flags(index) & Qt::ItemIsEnabled))
            option.state &= ~QStyle::State_Enabled;
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
}

void PlaylistView::updateGeometries()
{
    QScrollBar *bar = verticalScrollBar();
    const int page = rowsPerPage();
    // The largest top row puts the last entry at the bottom of a full page: 100 rows with a page
    // of 12 give 88, showing 88 to 99. A list that fits gives 0.
    bar->setRange(0, std::max(0, rowCount() - page));
    bar->setPageStep(page);
    bar->setSingleStep(1);
    QAbstractItemView::updateGeometries();
}

void PlaylistView::scrollContentsBy(int, int dy)
{
    // The bar moves in rows, so dy is a number of rows and is turned into pixels here. Going from
    // top 5 to 8 gives dy -3, which at a height of 20 moves the picture up 60 pixels; the
    // uncovered strip is then painted.
    viewport()->scroll(0, dy * m_rowHeight);
}

// The list's selection is the current entry of every command: once a row is
// selected one stays selected. A click below the rows changes nothing, and Ctrl
// with a click or Space selects as a plain click does instead of toggling.
QItemSelectionModel::SelectionFlags PlaylistView::selectionCommand(const QModelIndex &index,
                                                                   const QEvent *event) const
{
    if (selectionMode() != SingleSelection)
        return QAbstractItemView::selectionCommand(index, event);
    if (!index.isValid())
        return QItemSelectionModel::NoUpdate;
    return QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
}

// The focus follows the cursor row for a screen reader only while the list
// has the keyboard: a row that playback selects must not pull the reader away
// from the button the user is on.
void PlaylistView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QAbstractItemView::currentChanged(current, previous);
    if (current.isValid() && hasFocus())
        announceFocusedRow(current.row());
}

void PlaylistView::selectionChanged(const QItemSelection &selected,
                                    const QItemSelection &deselected)
{
    QAbstractItemView::selectionChanged(selected, deselected);
    if (!QAccessible::isActive())
        return;
    // The list selects one row at a time: each range is named by its first row,
    // never walked, whatever its length.
    for (const QItemSelectionRange &range : deselected) {
        QAccessibleEvent event(this, QAccessible::SelectionRemove);
        event.setChild(range.top());
        QAccessible::updateAccessibility(&event);
    }
    for (const QItemSelectionRange &range : selected) {
        QAccessibleEvent event(this, QAccessible::Selection);
        event.setChild(range.top());
        QAccessible::updateAccessibility(&event);
    }
}

void PlaylistView::focusInEvent(QFocusEvent *event)
{
    QAbstractItemView::focusInEvent(event);
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason ||
        event->reason() == Qt::ShortcutFocusReason)
        selectFramedRow();
    // The window tells a screen reader that the list has the focus only after
    // this event; the row's focus must come after that, or the reader stays on
    // the list as a whole and never says the row.
    QMetaObject::invokeMethod(this, &PlaylistView::announceCurrentRow, Qt::QueuedConnection);
}

// Reached by keyboard with nothing selected, the list selects the row it frames
// (the first at start), so that Enter plays that row and Down goes to the next.
void PlaylistView::selectFramedRow()
{
    if (!selectionModel() || selectionModel()->hasSelection() || rowCount() == 0)
        return;
    const QModelIndex framed = currentIndex();
    const QModelIndex row = framed.isValid() ? framed : model()->index(0, 0, rootIndex());
    selectionModel()->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect |
                                               QItemSelectionModel::Rows);
}

void PlaylistView::announceFocusedRow(int row)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent event(this, QAccessible::Focus);
    // The child number is the plain row number, matching PlaylistViewAccessible::child().
    event.setChild(row);
    QAccessible::updateAccessibility(&event);
}

void PlaylistView::announceCurrentRow()
{
    if (hasFocus() && currentIndex().isValid())
        announceFocusedRow(currentIndex().row());
}
