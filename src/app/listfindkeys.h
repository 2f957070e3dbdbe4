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
// A screen reader hears the row found (its focus moves there, or the row is
// said when the match is the row already selected) and "no match", once until
// the text matches again; the search
// text itself is not said, as the reader already echoes each key typed.
class ListFindKeys : public QObject {
    Q_OBJECT

public:
    // Puts a message into the status bar until another replaces it; `spoken`
    // also tells it to a screen reader.
    using ShowStatus = std::function<void(const QString &text, bool spoken)>;
    // Tells a screen reader a text, not shown.
    using Say = std::function<void(const QString &text)>;

    ListFindKeys(PlaylistView &list, RowFinder &finder, QStatusBar &statusBar,
                 ShowStatus showStatus, Say say, QObject *parent = nullptr);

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
    Say m_say;
    TypeAheadFind m_find;
    QString m_shownStatus;
    // The row this search last found, -1 for none.
    int m_saidRow = -1;
    // Since this search last found a row, a text matched nothing and the
    // reader was told so.
    bool m_saidNothingFound = false;
};
