#include "app/listfindkeys.h"

#include "app/playlistview.h"

#include <utility>

#include <QKeyEvent>
#include <QStatusBar>

namespace {

// Keys that only change what the next key types: they leave the search as it is.
bool isModifierOrDeadKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_Multi_key:
    case Qt::Key_Mode_switch:
        return true;
    default:
        return key >= Qt::Key_Dead_Grave && key <= Qt::Key_Dead_Longsolidusoverlay;
    }
}

// Text that joins the search: printable characters typed without Ctrl, Alt or
// Meta. Space is not among them: it keeps its own meaning in the list.
bool isSearchText(const QKeyEvent &key)
{
    if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString text = key.text();
    if (text.isEmpty())
        return false;
    // By code point: a character beyond the first plane comes as two UTF-16
    // units, neither of which is printable alone.
    for (const char32_t c : text.toUcs4())
        if (!QChar::isPrint(c) || QChar::isSpace(c))
            return false;
    return true;
}

bool isFindNext(const QKeyEvent &key)
{
    return key.key() == Qt::Key_F3 ||
           (key.key() == Qt::Key_G && (key.modifiers() & Qt::ControlModifier));
}

} // namespace

ListFindKeys::ListFindKeys(PlaylistView &list, RowFinder &finder, QStatusBar &statusBar,
                           ShowStatus showStatus, Say say, QObject *parent)
    : QObject(parent), m_list(list), m_statusBar(statusBar), m_showStatus(std::move(showStatus)),
      m_say(std::move(say)), m_find(finder)
{
    m_list.installEventFilter(this);
    connect(&m_find, &TypeAheadFind::matched, this, &ListFindKeys::select);
    connect(&m_find, &TypeAheadFind::statusChanged, this, &ListFindKeys::showStatus);
}

bool ListFindKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != &m_list)
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::ShortcutOverride) {
        // Ctrl+G belongs to the list while it has the keyboard.
        auto *key = static_cast<QKeyEvent *>(event);
        if (isFindNext(*key))
            key->accept();
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    return handleKey(*static_cast<QKeyEvent *>(event));
}

// True when the key was the search's; any other key ends the search and goes on.
bool ListFindKeys::handleKey(const QKeyEvent &key)
{
    if (isFindNext(key)) {
        m_saidRow = -1;
        m_find.findNext(selectedRow());
        return true;
    }
    if (key.key() == Qt::Key_Backspace && key.modifiers() == Qt::NoModifier)
        return m_find.backspace(selectedRow());
    if (key.key() == Qt::Key_Escape && m_find.isActive()) {
        m_find.end();
        return true;
    }
    if (isSearchText(key)) {
        m_find.type(key.text(), selectedRow());
        return true;
    }
    if (!isModifierOrDeadKey(key.key()))
        m_find.end();
    return false;
}

int ListFindKeys::selectedRow() const
{
    const QModelIndexList rows = m_list.selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void ListFindKeys::select(int row)
{
    const QModelIndex index = m_list.model()->index(row, 0);
    if (!index.isValid())
        return;
    // A reader says a row as the focus moves to it; the focus does not move
    // when the row selected is the one found, so that row is said instead,
    // once: a longer text that the row still holds says nothing more.
    if (index == m_list.currentIndex() && m_list.hasFocus() && row != m_saidRow)
        m_say(index.data(Qt::DisplayRole).toString());
    m_saidRow = row;
    m_saidNothingFound = false;
    m_list.setCurrentIndex(index);
    m_list.scrollTo(index);
}

// The search's message goes with the search, unless another message has replaced it.
void ListFindKeys::showStatus(const QString &text)
{
    if (!text.isEmpty()) {
        // "No match" is said once; the keys typed after it only lengthen the
        // text that matches nothing, and their echo says them.
        const bool nothingFound = m_find.nothingFound();
        m_showStatus(text, nothingFound && !m_saidNothingFound);
        m_saidNothingFound = m_saidNothingFound || nothingFound;
        m_shownStatus = m_statusBar.currentMessage();
        return;
    }
    if (!m_shownStatus.isEmpty() && m_statusBar.currentMessage() == m_shownStatus)
        m_statusBar.clearMessage();
    m_shownStatus.clear();
    m_saidRow = -1;
    m_saidNothingFound = false;
}
