#pragma once

#include <condition_variable>
#include <mutex>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <thread>
#include <utility>

// Tells, on a worker thread of its own, which of some files no longer exist,
// so that asking never waits on a slow or unreachable disk. A request that is
// still waiting when a newer one comes is dropped: only the rows on screen now
// matter.
class MissingFileCheck : public QObject {
    Q_OBJECT

public:
    using RowPath = std::pair<int, QByteArray>;

    explicit MissingFileCheck(QObject *parent = nullptr);
    // Stops the worker; a check that is running is waited for.
    ~MissingFileCheck() override;

    // Asks about `rows` (row number and path); checked() answers with the same
    // `generation`, from this object's thread.
    void check(quint64 generation, QList<RowPath> rows);

Q_SIGNALS:
    void checked(quint64 generation, const QList<int> &missingRows, const QList<int> &presentRows);

private:
    void serve();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    bool m_hasRequest = false;
    quint64 m_generation = 0;
    QList<RowPath> m_request;
    std::thread m_worker;
};
