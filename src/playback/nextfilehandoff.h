#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <QByteArray>

class QObject;

// Hands the file that is to follow the playing one from the thread that owns
// the playlist (the GUI thread) to a streaming thread that asks for it. The
// question is answered by the source on the owner's thread, from its event
// loop, while the asking thread waits a bounded time; cancel() ends a wait at
// once, so that the owner can stop a pipeline whose streaming thread is asking.
class NextFileHandoff : public std::enable_shared_from_this<NextFileHandoff> {
public:
    // Answers with the path of the next file, or empty for none.
    using Source = std::function<QByteArray()>;

    // `owner` lives on the thread the source runs on and must outlive every
    // ask; detach() before it goes.
    static std::shared_ptr<NextFileHandoff> create(QObject *owner);
    NextFileHandoff(const NextFileHandoff &) = delete;
    NextFileHandoff &operator=(const NextFileHandoff &) = delete;

    void setSource(Source source);
    // Any thread but the owner's: waits, up to turnBound, for its turn, then
    // up to answerBound for the source's answer. Empty when there is no
    // source, when cancelled, or when either wait runs out. A turn takes one
    // question: the next ask waits for the next allow().
    QByteArray ask(std::chrono::milliseconds answerBound, std::chrono::milliseconds turnBound);
    // For a command that waits for the streaming threads: ends a waiting ask
    // with no answer, and asks answer empty at once until hold() or allow().
    void cancel();
    // Asks wait for allow().
    void hold();
    // Gives the next ask its turn.
    void allow();
    // As cancel(), for good: the owner is going.
    void detach();
    // An ask is waiting for its turn: the stream has been read to its end.
    bool isAskWaiting() const;

private:
    enum class Turn { Cancelled, Held, Allowed };

    explicit NextFileHandoff(QObject *owner) : m_owner(owner) {}
    void answer(uint64_t ticket);
    void setTurn(Turn turn);

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    QObject *m_owner;
    Source m_source;
    Turn m_turn = Turn::Cancelled;
    // Counts cancels: an ask made before one is never answered.
    uint64_t m_generation = 0;
    // Asks waiting for their turn.
    int m_waitingForTurn = 0;
    // The ask being waited for; 0 when none.
    uint64_t m_waitingTicket = 0;
    uint64_t m_lastTicket = 0;
    bool m_hasAnswer = false;
    QByteArray m_answer;
};
