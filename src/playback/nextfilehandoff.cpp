/*
 * Passes a question and its answer between two threads under one mutex and one condition variable.
 * ask() waits for its turn, queues answer() on the owner's event loop and waits again, until
 * answer() has stored the source's path or setTurn() has counted a cancel. The ticket ties an
 * answer to the ask that wants it.
 */
#include "playback/nextfilehandoff.h"

#include <QMetaObject>
#include <QObject>
#include <utility>

std::shared_ptr<NextFileHandoff> NextFileHandoff::create(QObject *owner)
{
    return std::shared_ptr<NextFileHandoff>(new NextFileHandoff(owner));
}

void NextFileHandoff::setSource(Source source)
{
    const std::lock_guard lock(m_mutex);
    m_source = std::move(source);
}

QByteArray NextFileHandoff::ask(std::chrono::milliseconds answerBound,
                                std::chrono::milliseconds turnBound)
{
    std::unique_lock lock(m_mutex);
    // Read before the first wait, so that a cancel() followed at once by allow(), which leaves the
    // turn Allowed, still ends this ask with no answer.
    const uint64_t generation = m_generation;
    ++m_waitingForTurn;
    m_changed.wait_for(lock, turnBound, [&] { return m_turn != Turn::Held; });
    --m_waitingForTurn;
    if (m_turn != Turn::Allowed || !m_source || !m_owner)
        return {};
    m_turn = Turn::Held;
    const auto deadline = std::chrono::steady_clock::now() + answerBound;
    const uint64_t ticket = ++m_lastTicket;
    m_waitingTicket = ticket;
    m_hasAnswer = false;
    QMetaObject::invokeMethod(
        m_owner, [self = shared_from_this(), ticket] { self->answer(ticket); },
        Qt::QueuedConnection);
    m_changed.wait_until(lock, deadline, [&] { return m_hasAnswer || m_generation != generation; });
    m_waitingTicket = 0;
    if (!m_hasAnswer || m_generation != generation)
        return {};
    return std::exchange(m_answer, QByteArray());
}

// Runs on the owner's thread. An ask that is no longer waited for is not
// answered: the source may have side effects (a shuffle draw).
void NextFileHandoff::answer(uint64_t ticket)
{
    Source source;
    {
        const std::lock_guard lock(m_mutex);
        if (ticket != m_waitingTicket)
            return;
        // Copied so that the source runs with the mutex released: held, it would keep ask() from
        // returning at its deadline.
        source = m_source;
    }
    const QByteArray path = source ? source() : QByteArray();
    {
        const std::lock_guard lock(m_mutex);
        if (ticket != m_waitingTicket)
            return;
        m_answer = path;
        m_hasAnswer = true;
    }
    m_changed.notify_all();
}

void NextFileHandoff::setTurn(Turn turn)
{
    {
        const std::lock_guard lock(m_mutex);
        if (turn == Turn::Cancelled)
            ++m_generation;
        // Once the owner is detached, hold() and allow() also leave the turn Cancelled, so later
        // asks return empty without waiting.
        m_turn = m_owner ? turn : Turn::Cancelled;
    }
    m_changed.notify_all();
}

void NextFileHandoff::cancel()
{
    setTurn(Turn::Cancelled);
}

void NextFileHandoff::hold()
{
    setTurn(Turn::Held);
}

void NextFileHandoff::allow()
{
    setTurn(Turn::Allowed);
}

bool NextFileHandoff::isAskWaiting() const
{
    const std::lock_guard lock(m_mutex);
    return m_waitingForTurn > 0;
}

void NextFileHandoff::detach()
{
    {
        const std::lock_guard lock(m_mutex);
        m_owner = nullptr;
        m_source = nullptr;
    }
    // Called after the lock is released, as setTurn() takes the same mutex, which is not
    // recursive.
    cancel();
}
