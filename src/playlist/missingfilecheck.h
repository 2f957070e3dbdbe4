#pragma once

#include "core/ownedthread.h"

#include <functional>
#include <memory>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <utility>

// Tells, on a worker thread of its own, which of some files no longer exist,
// so that asking never waits on a slow or unreachable disk. A request that is
// still waiting when a newer one comes is dropped: only the rows on screen now
// matter.
class MissingFileCheck : public QObject {
    Q_OBJECT

public:
    using RowPath = std::pair<int, QByteArray>;
    // Whether the file at a path is certainly gone; called on the worker.
    using GoneTest = std::function<bool(const QByteArray &path)>;

    // `isGone` is for tests (a disk that does not answer); by default the
    // worker asks the static isGone() below.
    explicit MissingFileCheck(QObject *parent = nullptr, GoneTest isGone = {});
    // Stops the worker without waiting for it: a check inside a lookup that
    // does not return (a share gone away) is left to the reaper, and what it
    // finds is dropped.
    ~MissingFileCheck() override;

    // True where `path` names nothing (one stat(), links followed), or nothing that
    // can exist (a name or a path longer than the system allows); a path that exists
    // but cannot be reached now is not gone.
    static bool isGone(const QByteArray &path);
    // The same for `name` in the folder open as `folderFd`.
    static bool isGoneIn(int folderFd, const QByteArray &name);

    // Asks about `rows` (row number and path); checked() answers with the same
    // `generation`, from this object's thread.
    void check(quint64 generation, QList<RowPath> rows);

Q_SIGNALS:
    void checked(quint64 generation, const QList<int> &missingRows, const QList<int> &presentRows);

private:
    // Shared with the worker, which may outlive this object.
    struct State;
    static void serve(const std::shared_ptr<State> &state);

    std::shared_ptr<State> m_state;
    OwnedThread m_worker;
};
