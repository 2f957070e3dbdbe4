#include "playlist/rowfinder.h"

#include "playlist/rowtextmatcher.h"

#include <new>
#include <system_error>
#include <utility>

RowFinder::RowFinder(const NameList &names, QObject *parent) : QObject(parent), m_names(names) {}

RowFinder::~RowFinder()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_abandon = true;
    }
    m_wake.notify_all();
    if (m_thread.isOwned())
        m_thread.join();
}

void RowFinder::find(const QString &text, qsizetype from)
{
    m_awaitedText = text;
    m_awaitedFrom = from;
    post(text, from);
}

void RowFinder::post(const QString &text, qsizetype from)
{
    const quint64 ticket = ++m_lastTicket;
    m_awaited = ticket;
    {
        const std::lock_guard lock(m_mutex);
        m_pending = Query{ticket, text, from};
        m_abandon = true;
    }
    m_wake.notify_all();
    // The worker starts with the first search: a list nobody searches costs no thread.
    if (m_thread.isOwned())
        return;
    try {
        m_thread = OwnedThread([this] { serve(); }, "row finder");
    } catch (const std::system_error &) {
        // No thread to be had: this search runs here, and the next one tries again.
        searchHere();
    }
}

void RowFinder::searchHere()
{
    std::unique_lock lock(m_mutex);
    if (!m_pending || m_holds > 0)
        return;
    const Query query = *std::exchange(m_pending, std::nullopt);
    lock.unlock();
    const std::atomic<bool> never{false};
    const qsizetype row = search(query, never);
    QMetaObject::invokeMethod(
        this, [this, ticket = query.ticket, row] { answer(ticket, row); }, Qt::QueuedConnection);
}

qsizetype RowFinder::search(const Query &query, const std::atomic<bool> &stop) const
{
    try {
        return RowTextMatcher(query.text).findFrom(m_names, query.from, stop);
    } catch (const std::bad_alloc &) {
        return RowTextMatcher::noRow; // the text's folded form did not fit in memory
    }
}

void RowFinder::cancel()
{
    m_awaited = 0;
    const std::lock_guard lock(m_mutex);
    m_pending.reset();
    m_abandon = true;
}

void RowFinder::answer(quint64 ticket, qsizetype row)
{
    if (ticket != m_awaited)
        return;
    m_awaited = 0;
    Q_EMIT found(row);
}

void RowFinder::serve()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || (m_pending && m_holds == 0); });
        if (m_stopping)
            return;
        const Query query = *m_pending;
        m_abandon = false;
        m_reading = true;
        lock.unlock();
        const qsizetype row = search(query, m_abandon);
        lock.lock();
        m_reading = false;
        m_wake.notify_all();
        if (row == RowTextMatcher::stopped || !m_pending || m_pending->ticket != query.ticket)
            continue; // a newer search, a change of the names or the end came first
        m_pending.reset();
        QMetaObject::invokeMethod(
            this, [this, ticket = query.ticket, row] { answer(ticket, row); },
            Qt::QueuedConnection);
    }
}

RowFinder::NamesChange::NamesChange(RowFinder &finder) : m_finder(finder)
{
    std::unique_lock lock(m_finder.m_mutex);
    ++m_finder.m_holds;
    m_finder.m_abandon = true;
    m_finder.m_wake.wait(lock, [this] { return !m_finder.m_reading; });
}

// An answer already on its way was found in the names as they were: the
// search is made again, and that answer is dropped.
RowFinder::NamesChange::~NamesChange()
{
    {
        const std::lock_guard lock(m_finder.m_mutex);
        --m_finder.m_holds;
    }
    if (m_finder.isSearching())
        m_finder.post(m_finder.m_awaitedText, m_finder.m_awaitedFrom);
    else
        m_finder.m_wake.notify_all();
}
