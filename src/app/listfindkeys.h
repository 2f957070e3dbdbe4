#pragma once

#include "playlist/typeaheadfind.h"

#include <functional>
#include <QObject>

class PlaylistView;
class QKeyEvent;
class QStatusBar;
class RowFinder;

// Find as you type in the playlist's list: the typed characters go to a
// TypeAheadFind instead of the view's own search, the row found is selected
// and shown, and the status bar shows the search text. F3 or Ctrl+G finds the
// next row, Backspace shortens the text, Escape ends the search. The keys the
// list gives a meaning to (Enter, Delete, Space, the arrows…) keep it and end
// the search.
class ListFindKeys : public QObject {
    Q_OBJECT

public:
    using ShowStatus = std::function<void(const QString &text)>;

    // `showStatus` puts a message into `statusBar` until another replaces it.
    ListFindKeys(PlaylistView &list, RowFinder &finder, QStatusBar &statusBar,
                 ShowStatus showStatus, QObject *parent = nullptr);

    const TypeAheadFind &find() const { return m_find; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool handleKey(const QKeyEvent &key);
    int selectedRow() const;
    void select(int row);
    void showStatus(const QString &text);

    PlaylistView &m_list;
    QStatusBar &m_statusBar;
    ShowStatus m_showStatus;
    TypeAheadFind m_find;
    QString m_shownStatus;
};
