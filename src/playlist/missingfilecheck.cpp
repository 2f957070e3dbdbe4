#include "playlist/missingfilecheck.h"

#include <cerrno>
#include <sys/stat.h>

namespace {

// Only a file that is certainly gone counts as missing: a path the system
// cannot look at now (a share not answering, no permission) is not greyed.
bool isGone(const QByteArray &path)
{
    struct stat info;
    return ::stat(path.constData(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

} // namespace

MissingFileCheck::MissingFileCheck(QObject *parent) : QObject(parent), m_worker([this] { serve(); })
{}

MissingFileCheck::~MissingFileCheck()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_worker.join();
}

void MissingFileCheck::check(quint64 generation, QList<RowPath> rows)
{
    {
        const std::lock_guard lock(m_mutex);
        m_generation = generation;
        m_request = std::move(rows);
        m_hasRequest = true;
    }
    m_wake.notify_one();
}

void MissingFileCheck::serve()
{
    for (;;) {
        QList<RowPath> rows;
        quint64 generation = 0;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || m_hasRequest; });
            if (m_stopping)
                return;
            rows = std::exchange(m_request, {});
            generation = m_generation;
            m_hasRequest = false;
        }
        QList<int> missing;
        QList<int> present;
        for (const RowPath &row : std::as_const(rows))
            (isGone(row.second) ? missing : present).append(row.first);
        QMetaObject::invokeMethod(
            this,
            [this, generation, missing, present] { Q_EMIT checked(generation, missing, present); },
            Qt::QueuedConnection);
    }
}
