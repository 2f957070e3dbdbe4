#pragma once

#include <chrono>
#include <QObject>
#include <QString>
#include <QTimer>

class RowFinder;

// Find as you type in the list: typed characters gather into a search text,
// and the first row from the selected one on (going round) whose text holds it
// is the one to select. Backspace shortens the text; Escape, any other key or a
// pause in typing ends the search; F3 finds the next row that holds it. The
// rows are searched by a RowFinder, so a key is answered at once, however
// long the list; the row comes with matched() once it is found.
class TypeAheadFind : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds defaultPause{1500};

    explicit TypeAheadFind(RowFinder &finder, std::chrono::milliseconds pause = defaultPause,
                           QObject *parent = nullptr);

    // The text typed so far; empty when no search runs.
    const QString &text() const { return m_text; }
    bool isActive() const { return !m_text.isEmpty(); }
    // What the status bar shows: the text, or that no row holds it; empty when
    // no search runs.
    const QString &statusText() const { return m_status; }
    // True while the status says that no row holds the text.
    bool nothingFound() const { return m_nothingFound; }

    // `chars` typed with row `selected` selected (-1 for none): the text grows
    // and the search starts from the selected row, which stays when it holds it.
    void type(const QString &chars, int selected);
    // Backspace: the text loses its last character, and the search runs again
    // from the selected row; the search ends with the last character. False
    // when no search runs (the key then means nothing here).
    bool backspace(int selected);
    // The next row after the selected one that holds the text; once a search
    // has ended, its text is taken up again.
    void findNext(int selected);
    // The search ends: its text is forgotten but for findNext().
    void end();

Q_SIGNALS:
    // Row `row` holds the text: it is the one to select.
    void matched(int row);
    // statusText() changed.
    void statusChanged(const QString &text);

private:
    void search(int from);
    void answer(qsizetype row);
    void setStatus(const QString &text);

    RowFinder &m_finder;
    QTimer m_pause;
    QString m_text;
    QString m_lastText;
    QString m_status;
    bool m_nothingFound = false;
};
