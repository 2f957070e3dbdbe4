#pragma once

#include "core/ownedthread.h"
#include "playlist/namelist.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <QObject>
#include <QString>

// Looks through a list's names on a worker thread of its own for the next row
// whose text holds a typed text, so that the window goes on answering keys
// whatever the list's length. Only the latest search counts: a new one drops
// the one before, which stops where it is. The worker reads the names where
// they lie; whoever changes them first holds it off (NamesChange).
class RowFinder : public QObject {
    Q_OBJECT

public:
    explicit RowFinder(const NameList &names, QObject *parent = nullptr);
    // Stops the search under way and joins the worker.
    ~RowFinder() override;
    RowFinder(const RowFinder &) = delete;
    RowFinder &operator=(const RowFinder &) = delete;

    // Looks for the first row from `from` on, going round past the last row,
    // whose text holds `text`. found() answers the latest search only.
    void find(const QString &text, qsizetype from);
    // Drops the search not yet answered: found() does not come for it.
    void cancel();
    // True from find() until found() or cancel().
    bool isSearching() const { return m_awaited != 0; }

    // Made before the names change and kept until they have: the worker leaves
    // them (a search looks up often, so this waits well under a millisecond)
    // and a search not yet answered starts again on the new names.
    class NamesChange {
    public:
        explicit NamesChange(RowFinder &finder);
        ~NamesChange();
        NamesChange(const NamesChange &) = delete;
        NamesChange &operator=(const NamesChange &) = delete;

    private:
        RowFinder &m_finder;
    };

Q_SIGNALS:
    // The answer to the latest search: the row found, or -1 when no row holds the text.
    void found(qsizetype row);

private:
    struct Query {
        quint64 ticket;
        QString text;
        qsizetype from;
    };

    void post(const QString &text, qsizetype from);
    void searchHere();
    qsizetype search(const Query &query, const std::atomic<bool> &stop) const;
    void serve();
    void answer(quint64 ticket, qsizetype row);

    const NameList &m_names;
    // Read and written on the owner's thread only.
    quint64 m_lastTicket = 0;
    quint64 m_awaited = 0;
    QString m_awaitedText;
    qsizetype m_awaitedFrom = 0;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<Query> m_pending;
    int m_holds = 0;
    bool m_reading = false;
    bool m_stopping = false;
    std::atomic<bool> m_abandon{false};
    OwnedThread m_thread;
};
