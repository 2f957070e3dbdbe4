#include "playlist/appendflusher.h"

#include "core/boundedworker.h"

#include <cerrno>
#include <mutex>
#include <system_error>
#include <unistd.h>

// Where the worker sends its answers: nowhere once the flusher is gone.
struct AppendFlusher::Reply {
    std::mutex mutex;
    AppendFlusher *to = nullptr;
};

AppendFlusher::AppendFlusher(QObject *parent) : QObject(parent), m_reply(std::make_shared<Reply>())
{
    m_reply->to = this;
}

AppendFlusher::~AppendFlusher()
{
    const std::lock_guard lock(m_reply->mutex);
    m_reply->to = nullptr;
}

namespace {

int flushToDisk(int fd)
{
    int result;
    do {
        result = ::fdatasync(fd);
    } while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : errno;
}

} // namespace

// The worker starts with the first flush; where no thread can be had, the
// flush runs here, and flushed() still comes from the event loop.
void AppendFlusher::flush(PlaylistFile::Unflushed unflushed)
{
    if (!unflushed.file.isValid())
        return;
    ++m_pending;
    const quint64 number = unflushed.number;
    if (!m_worker) {
        try {
            m_worker = std::make_unique<BoundedWorker>();
        } catch (const std::system_error &) {
            const int errnum = flushToDisk(unflushed.file.fd());
            QMetaObject::invokeMethod(
                this, [this, number, errnum] { report(number, errnum); }, Qt::QueuedConnection);
            return;
        }
    }
    auto file = std::make_shared<FileHandle>(std::move(unflushed.file));
    m_worker->post([file, number, reply = m_reply, hook = m_workerHook] {
        if (hook)
            hook();
        const int errnum = flushToDisk(file->fd());
        // Posted under the lock: the flusher cannot go in between, and what
        // is posted to it goes with it.
        const std::lock_guard lock(reply->mutex);
        if (AppendFlusher *to = reply->to) {
            QMetaObject::invokeMethod(
                to, [to, number, errnum] { to->report(number, errnum); }, Qt::QueuedConnection);
        }
    });
}

bool AppendFlusher::waitFor(std::chrono::milliseconds bound)
{
    return !m_worker || m_worker->run([] {}, bound);
}

void AppendFlusher::report(quint64 number, int errnum)
{
    --m_pending;
    Q_EMIT flushed(number, errnum);
}
