/*
 * Grows and shrinks a search text as keys come in, hands it to the RowFinder, and turns the
 * finder's answer into matched() or a status text. type(), backspace() and findNext() meet in
 * search(), which restarts the pause timer; its timeout runs end(). An empty m_text is the one
 * mark that no search runs, and answer() drops rows that arrive then.
 */
#include "playlist/typeaheadfind.h"

#include "playlist/rowfinder.h"

#include <algorithm>

namespace {

// The status bar shows the text's end when it is long, so the message fits.
constexpr qsizetype shownTextLength = 24;

QString shownText(const QString &text)
{
    if (text.size() <= shownTextLength)
        return text;
    // A character of two UTF-16 units is shown whole or not at all.
    qsizetype from = text.size() - shownTextLength;
    // With 30 units the cut falls at 6; if unit 6 is the second half of a pair, the text starts at
    // 7.
    if (text.at(from).isLowSurrogate())
        ++from;
    return QChar(0x2026) + text.mid(from);
}

} // namespace

TypeAheadFind::TypeAheadFind(RowFinder &finder, std::chrono::milliseconds pause, QObject *parent)
    : QObject(parent), m_finder(finder)
{
    m_pause.setSingleShot(true);
    m_pause.setInterval(pause);
    connect(&m_pause, &QTimer::timeout, this, &TypeAheadFind::end);
    connect(&m_finder, &RowFinder::found, this, &TypeAheadFind::answer);
}

void TypeAheadFind::type(const QString &chars, int selected)
{
    if (chars.isEmpty())
        return;
    m_text += chars;
    search(std::max(0, selected));
}

bool TypeAheadFind::backspace(int selected)
{
    if (!isActive())
        return false;
    // A character outside the first plane is two UTF-16 units: both go.
    qsizetype cut = m_text.size() - 1;
    if (cut > 0 && m_text.at(cut).isLowSurrogate() && m_text.at(cut - 1).isHighSurrogate())
        --cut;
    m_text.truncate(cut);
    if (m_text.isEmpty())
        end();
    else
        search(std::max(0, selected));
    return true;
}

void TypeAheadFind::findNext(int selected)
{
    if (!isActive())
        m_text = m_lastText;
    // No selection (-1) starts at row 0. Without an earlier text m_text is still empty, and
    // nothing is searched.
    if (isActive())
        search(selected + 1);
}

void TypeAheadFind::end()
{
    m_pause.stop();
    m_finder.cancel();
    // A repeated end() must not overwrite the kept text with an empty one.
    if (isActive())
        m_lastText = m_text;
    m_text.clear();
    m_nothingFound = false;
    setStatus({});
}

void TypeAheadFind::search(int from)
{
    m_pause.start();
    m_finder.find(m_text, from);
    m_nothingFound = false;
    setStatus(QStringLiteral("Пошук: ") + shownText(m_text));
}

void TypeAheadFind::answer(qsizetype row)
{
    if (!isActive())
        return;
    if (row < 0) {
        // Set before setStatus(), so a slot on statusChanged() already reads the new value.
        m_nothingFound = true;
        setStatus(QStringLiteral("Не знайдено: ") + shownText(m_text));
        return;
    }
    Q_EMIT matched(int(row));
}

void TypeAheadFind::setStatus(const QString &text)
{
    if (text == m_status)
        return;
    m_status = text;
    Q_EMIT statusChanged(m_status);
}
