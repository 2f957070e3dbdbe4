#include "playlist/missingfilecheck.h"

#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>

// Only a file that is certainly gone counts as missing: a path the system
// cannot look at now (a share not answering, no permission) is not greyed.
// A name longer than its folder can hold, or a path longer than the system
// opens, names nothing that can exist.
namespace {

bool meansGone(int errnum)
{
    return errnum == ENOENT || errnum == ENOTDIR || errnum == ENAMETOOLONG;
}

} // namespace

bool MissingFileCheck::isGone(const QByteArray &path)
{
    struct stat info;
    return ::stat(path.constData(), &info) != 0 && meansGone(errno);
}

bool MissingFileCheck::isGoneIn(int folderFd, const QByteArray &name)
{
    struct stat info;
    return ::fstatat(folderFd, name.constData(), &info, 0) != 0 && meansGone(errno);
}

struct MissingFileCheck::State {
    GoneTest isGone;
    std::mutex mutex;
    std::condition_variable wake;
    // Null once the check is gone: the worker then answers no more.
    MissingFileCheck *receiver = nullptr;
    bool hasRequest = false;
    quint64 generation = 0;
    QList<RowPath> request;
};

MissingFileCheck::MissingFileCheck(QObject *parent, GoneTest isGone)
    : QObject(parent), m_state(std::make_shared<State>())
{
    m_state->isGone = isGone ? std::move(isGone) : GoneTest(&MissingFileCheck::isGone);
    m_state->receiver = this;
    m_worker = OwnedThread([state = m_state] { serve(state); }, "missing files");
}

MissingFileCheck::~MissingFileCheck()
{
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->receiver = nullptr;
    }
    m_state->wake.notify_one();
    m_worker.release();
}

void MissingFileCheck::check(quint64 generation, QList<RowPath> rows)
{
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->generation = generation;
        m_state->request = std::move(rows);
        m_state->hasRequest = true;
    }
    m_state->wake.notify_one();
}

void MissingFileCheck::serve(const std::shared_ptr<State> &state)
{
    for (;;) {
        QList<RowPath> rows;
        quint64 generation = 0;
        {
            std::unique_lock lock(state->mutex);
            state->wake.wait(lock, [&] { return !state->receiver || state->hasRequest; });
            if (!state->receiver)
                return;
            rows = std::exchange(state->request, {});
            generation = state->generation;
            state->hasRequest = false;
        }
        QList<int> missing;
        QList<int> present;
        for (const RowPath &row : std::as_const(rows))
            (state->isGone(row.second) ? missing : present).append(row.first);
        // Under the lock, so that the check cannot go between the look and the
        // post; a posted answer that finds it gone is dropped with its events.
        const std::lock_guard lock(state->mutex);
        if (!state->receiver)
            return;
        MissingFileCheck *const receiver = state->receiver;
        QMetaObject::invokeMethod(
            receiver,
            [receiver, generation, missing, present] {
                Q_EMIT receiver->checked(generation, missing, present);
            },
            Qt::QueuedConnection);
    }
}
