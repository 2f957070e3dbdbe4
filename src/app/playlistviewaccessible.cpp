/*
 * Presents the playlist's view to a screen reader as a list whose children are its rows, and also
 * as a table of one column. Row objects are made by child() on first request, registered with Qt
 * and remembered in m_rows by row number; the other lookups that return a row go through it.
 * modelChange() drops the remembered objects whose rows may have shifted, and dropRowsFrom() is
 * the one place that deletes them.
 */
#include "app/playlistviewaccessible.h"

#include "app/playlistrowaccessible.h"
#include "app/playlistview.h"

#include <QItemSelectionModel>

namespace {

// A reader that walks a long list row by row would otherwise keep an item for
// every row it passed; past this many they are made anew when asked again.
constexpr qsizetype maxItemsKept = 4096;

// Qt asks the installed factories by class name; a null answer leaves the object to another
// factory.
QAccessibleInterface *playlistViewFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("PlaylistView"))
        if (auto *view = qobject_cast<PlaylistView *>(object))
            return new PlaylistViewAccessible(view);
    return nullptr;
}

} // namespace

void PlaylistViewAccessible::install()
{
    // Each view's constructor calls this, but a static local is initialized once, so the factory
    // is installed a single time.
    static const bool installed = [] {
        QAccessible::installFactory(playlistViewFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

PlaylistViewAccessible::PlaylistViewAccessible(PlaylistView *view)
    : QAccessibleWidget(view, QAccessible::List)
{}

PlaylistViewAccessible::~PlaylistViewAccessible()
{
    dropRowsFrom(0);
}

PlaylistView *PlaylistViewAccessible::view() const
{
    // The cast holds because the constructor takes nothing but a PlaylistView.
    return static_cast<PlaylistView *>(widget());
}

int PlaylistViewAccessible::childCount() const
{
    const QAbstractItemModel *model = view()->model();
    return model ? model->rowCount(view()->rootIndex()) : 0;
}

QAccessibleInterface *PlaylistViewAccessible::child(int index) const
{
    if (index < 0 || index >= childCount())
        return nullptr;
    if (const auto known = m_rows.constFind(index); known != m_rows.cend())
        return QAccessible::accessibleInterface(*known);
    // The full store is emptied before the new item is made, so the item about to be returned is
    // not among those deleted.
    if (m_rows.size() >= maxItemsKept)
        const_cast<PlaylistViewAccessible *>(this)->dropRowsFrom(0);
    auto *item = new PlaylistRowAccessible(view(), index);
    // Registering hands the item to Qt's cache and gives the id that is kept here; dropRowsFrom()
    // later deletes the item by that id.
    m_rows.insert(index, QAccessible::registerAccessibleInterface(item));
    return item;
}

int PlaylistViewAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    if (!child || child->parent() != this)
        return -1;
    const auto *row = dynamic_cast<const PlaylistRowAccessible *>(child);
    // A row object may outlast its row when the list shrinks, so its number is checked against the
    // present count.
    return row && row->row() < childCount() ? row->row() : -1;
}

QAccessibleInterface *PlaylistViewAccessible::childAt(int x, int y) const
{
    // The reader gives a screen position, while indexAt() counts from the viewport's corner.
    const QPoint inViewport = view()->viewport()->mapFromGlobal(QPoint(x, y));
    const QModelIndex index = view()->indexAt(inViewport);
    return index.isValid() ? child(index.row()) : nullptr;
}

QAccessibleInterface *PlaylistViewAccessible::focusChild() const
{
    const QModelIndex current = view()->currentIndex();
    if (!view()->hasFocus() || !current.isValid())
        return nullptr;
    return child(current.row());
}

void *PlaylistViewAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TableInterface)
        return static_cast<QAccessibleTableInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessibleInterface *PlaylistViewAccessible::cellAt(int row, int column) const
{
    return column == 0 ? child(row) : nullptr;
}

QList<int> PlaylistViewAccessible::selectedRows() const
{
    QList<int> rows;
    if (const QItemSelectionModel *selection = view()->selectionModel())
        for (const QModelIndex &index : selection->selectedRows())
            rows.append(index.row());
    return rows;
}

int PlaylistViewAccessible::selectedRowCount() const
{
    return int(selectedRows().size());
}

QList<QAccessibleInterface *> PlaylistViewAccessible::selectedCells() const
{
    QList<QAccessibleInterface *> cells;
    for (const int row : selectedRows())
        cells.append(child(row));
    return cells;
}

bool PlaylistViewAccessible::isRowSelected(int row) const
{
    const QAbstractItemModel *model = view()->model();
    const QItemSelectionModel *selection = view()->selectionModel();
    return model && selection && selection->isRowSelected(row, view()->rootIndex());
}

// A reader selects a row as a click on it would.
bool PlaylistViewAccessible::selectRow(int row)
{
    if (row < 0 || row >= childCount())
        return false;
    // Setting the current index asks the view's selectionCommand(), so in single selection the row
    // replaces the one selected before.
    view()->setCurrentIndex(view()->model()->index(row, 0, view()->rootIndex()));
    return true;
}

void PlaylistViewAccessible::modelChange(QAccessibleTableModelChangeEvent *event)
{
    switch (event->modelChangeType()) {
    case QAccessibleTableModelChangeEvent::RowsInserted:
    case QAccessibleTableModelChangeEvent::RowsRemoved:
        // Rows before the change keep their numbers: an insertion at row 5 leaves the items of
        // rows 0 to 4 and drops the rest.
        dropRowsFrom(event->firstRow());
        break;
    // Row objects read the model at each question, so changed data leaves them usable.
    case QAccessibleTableModelChangeEvent::DataChanged:
        break;
    default:
        dropRowsFrom(0);
        break;
    }
}

void PlaylistViewAccessible::dropRowsFrom(int first)
{
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (it.key() >= first) {
            // The id is read for the deletion before its entry is erased; erase() then returns the
            // next entry, which keeps the loop valid.
            QAccessible::deleteAccessibleInterface(it.value());
            it = m_rows.erase(it);
        } else {
            ++it;
        }
    }
}
