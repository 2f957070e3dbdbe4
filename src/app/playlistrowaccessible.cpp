/*
 * Presents one row of the playlist view to assistive technology as a table cell. The object keeps
 * just the view and a row number; name, description, state and position are read from the model
 * and the view at each call, through index(). Once the view or its model is gone, or the row no
 * longer exists, that index is invalid and the queries answer with empty values or an invalid
 * state.
 */
#include "app/playlistrowaccessible.h"

#include "app/playlistview.h"
#include "playlist/playlistmodel.h"

#include <QItemSelectionModel>

PlaylistRowAccessible::PlaylistRowAccessible(PlaylistView *view, int row) : m_view(view), m_row(row)
{}

// Looked up anew at each call, so after a removal the same object speaks for whichever entry now
// has this row number.
QModelIndex PlaylistRowAccessible::index() const
{
    if (!m_view || !m_view->model())
        return {};
    return m_view->model()->index(m_row, 0, m_view->rootIndex());
}

bool PlaylistRowAccessible::isValid() const
{
    return index().isValid();
}

QWindow *PlaylistRowAccessible::window() const
{
    return m_view ? m_view->window()->windowHandle() : nullptr;
}

QAccessibleInterface *PlaylistRowAccessible::parent() const
{
    return m_view ? QAccessible::queryAccessibleInterface(m_view.data()) : nullptr;
}

bool PlaylistRowAccessible::isPlaying() const
{
    // An invalid index yields an empty QVariant, which reads as false, so no check is needed here.
    return index().data(PlaylistModel::PlayingRole).toBool();
}

// The playing row is drawn bold, and a row whose file is gone greyed; a
// screen reader says either in words.
QString PlaylistRowAccessible::text(QAccessible::Text t) const
{
    const QModelIndex at = index();
    if (!at.isValid())
        return {};
    switch (t) {
    case QAccessible::Name:
        return at.data(Qt::DisplayRole).toString();
    case QAccessible::Description: {
        QStringList said;
        if (isPlaying())
            said << QStringLiteral("Відтворюється");
        if (at.data(PlaylistModel::FileMissingRole).toBool())
            said << QStringLiteral("Файл відсутній");
        // A playing row whose file is gone gives "Відтворюється, Файл відсутній"; a row with
        // neither gives an empty string.
        return said.join(QStringLiteral(", "));
    }
    default:
        return {};
    }
}

QRect PlaylistRowAccessible::rect() const
{
    const QModelIndex at = index();
    if (!at.isValid())
        return {};
    const QRect shown = m_view->visualRect(at);
    // visualRect() is in viewport coordinates, while accessibility clients expect screen ones.
    return {m_view->viewport()->mapToGlobal(shown.topLeft()), shown.size()};
}

QAccessible::State PlaylistRowAccessible::state() const
{
    QAccessible::State state;
    const QModelIndex at = index();
    if (!at.isValid()) {
        state.invalid = true;
        return state;
    }
    state.selectable = true;
    state.focusable = true;
    state.selected = isSelected();
    // The current row counts as focused only while the view itself has the keyboard focus.
    state.focused = m_view->hasFocus() && m_view->currentIndex() == at;
    state.disabled = !(at.flags() & Qt::ItemIsEnabled);
    // As a view shows its checked item: the entry that plays.
    state.checked = isPlaying();
    // A row showing even partly is not offscreen.
    if (!m_view->viewport()->rect().intersects(m_view->visualRect(at)))
        state.offscreen = true;
    return state;
}

bool PlaylistRowAccessible::isSelected() const
{
    const QModelIndex at = index();
    return at.isValid() && m_view->selectionModel() && m_view->selectionModel()->isSelected(at);
}

void *PlaylistRowAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TableCellInterface)
        return static_cast<QAccessibleTableCellInterface *>(this);
    // The cast before the conversion to void * matters: the caller turns the pointer back into the
    // cell interface, whose base subobject may lie at another address than this.
    return nullptr;
}
