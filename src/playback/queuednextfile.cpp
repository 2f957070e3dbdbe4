#include "playback/queuednextfile.h"

#include "playback/devicetexts.h"
#include "playback/localmediafile.h"
#include "playback/localmediapolicy.h"
#include "playback/mediatypesniffer.h"

#include <gst/gst.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <utility>

namespace {

// How long a streaming thread that needs the next file waits for the window
// to name it. The sound already handed to the sink plays meanwhile; past the
// bound the media ends as if nothing were queued.
constexpr std::chrono::milliseconds kNextFileBound{200};
// Media short enough to be read whole while the one before it plays asks for
// its follower before it begins, and waits until it has; every command that
// waits for the streaming threads ends that wait first.
constexpr std::chrono::milliseconds kTurnBound{10000};

} // namespace

// Written by the streaming thread that queued the file, read and cleared by
// the device's own thread. The mutex is held only to copy values in and out:
// the device's thread is the window's, which must not wait on a disk.
struct QueuedNextFile::Slot {
    mutable std::mutex mutex;
    // Counts clear()s: a file read while one came is not queued.
    uint64_t generation = 0;
    // Handed to playbin and not begun yet.
    std::shared_ptr<const LocalMediaFile> file;
    QByteArray path;
    QByteArray uri;
    // Why the file the window named could not be queued.
    QString failure;
};

// What playbin's about-to-finish handler needs; freed with its connection.
struct QueuedNextFile::Lookahead {
    std::shared_ptr<NextFileHandoff> handoff;
    std::shared_ptr<Slot> slot;
    std::function<void()> readFault;
};

QueuedNextFile::QueuedNextFile() : m_slot(std::make_shared<Slot>()) {}

QueuedNextFile::~QueuedNextFile()
{
    detach();
}

void QueuedNextFile::setSource(NextFileHandoff::Source source)
{
    m_handoff->setSource(std::move(source));
}

void QueuedNextFile::connectTo(GstElement *playbin)
{
    m_handler = g_signal_connect_data(
        playbin, "about-to-finish", G_CALLBACK(&QueuedNextFile::queueNext),
        new Lookahead{m_handoff, m_slot, m_readFault},
        [](gpointer data, GClosure *) { delete static_cast<Lookahead *>(data); }, GConnectFlags(0));
}

void QueuedNextFile::disconnectFrom(GstElement *playbin)
{
    g_signal_handler_disconnect(playbin, m_handler);
    m_handler = 0;
}

// On a streaming thread, once playbin has read all of the current media:
// the next file goes on the same pipeline, through the same checks as an open.
// They read the file, so they run before the slot is locked.
void QueuedNextFile::queueNext(GstElement *playbin, void *data)
{
    const Lookahead &lookahead = *static_cast<const Lookahead *>(data);
    Slot &queued = *lookahead.slot;
    // Counted before asking: a file named just before a drop() is not queued
    // after it either.
    uint64_t generation = 0;
    {
        const std::lock_guard lock(queued.mutex);
        generation = queued.generation;
    }
    const QByteArray path = lookahead.handoff->ask(kNextFileBound, kTurnBound);
    if (path.isEmpty())
        return;
    if (lookahead.readFault)
        lookahead.readFault();
    Slot next;
    readNext(path, next);
    const std::lock_guard lock(queued.mutex);
    if (queued.generation != generation)
        return;
    queued.failure = std::move(next.failure);
    if (!next.file)
        return;
    queued.file = std::move(next.file);
    queued.path = path;
    queued.uri = std::move(next.uri);
    g_object_set(playbin, "uri", queued.uri.constData(), nullptr);
}

// Opens and checks the file at `path`: `next` gets the file and its uri, or
// why it cannot be queued.
void QueuedNextFile::readNext(const QByteArray &path, Slot &next)
{
    auto file = std::make_shared<const LocalMediaFile>(path);
    if (!file->isOpen()) {
        next.failure = DeviceTexts::openFailure(path, file->errorText());
        return;
    }
    // A file of no known type would fail inside the pipeline, which playbin
    // does not recover from; one that only refused elements take is refused.
    const QByteArray type = MediaTypeSniffer::typeOf(file->descriptorPath());
    if (type.isEmpty() || LocalMediaPolicy::isRefusedMediaType(type)) {
        next.failure =
            DeviceTexts::openFailure(path, type.isEmpty() ? DeviceTexts::unknownStreamType()
                                                          : DeviceTexts::refusedType(type));
        return;
    }
    QByteArray uri = file->uri();
    if (uri.isEmpty()) {
        next.failure = DeviceTexts::openFailure(path, DeviceTexts::noUri());
        return;
    }
    next.file = std::move(file);
    next.uri = std::move(uri);
}

void QueuedNextFile::hold()
{
    m_handoff->hold();
}

void QueuedNextFile::allow()
{
    m_handoff->allow();
}

std::shared_ptr<const LocalMediaFile> QueuedNextFile::drop()
{
    std::shared_ptr<const LocalMediaFile> handed;
    {
        const std::lock_guard lock(m_slot->mutex);
        handed = std::move(m_slot->file);
        clearLocked();
    }
    m_handoff->cancel();
    return handed;
}

void QueuedNextFile::clear()
{
    const std::lock_guard lock(m_slot->mutex);
    clearLocked();
}

void QueuedNextFile::clearLocked()
{
    ++m_slot->generation;
    m_slot->file.reset();
    m_slot->path.clear();
    m_slot->uri.clear();
    m_slot->failure.clear();
}

void QueuedNextFile::fail(const QString &failure)
{
    {
        const std::lock_guard lock(m_slot->mutex);
        ++m_slot->generation;
        m_slot->failure = failure;
    }
    m_handoff->cancel();
}

void QueuedNextFile::detach()
{
    m_handoff->detach();
}

bool QueuedNextFile::isAsking() const
{
    return m_handoff->isAskWaiting();
}

bool QueuedNextFile::isPending() const
{
    const std::lock_guard lock(m_slot->mutex);
    return m_slot->file != nullptr;
}

std::optional<QueuedNextFile::Begun> QueuedNextFile::takeBegun()
{
    const std::lock_guard lock(m_slot->mutex);
    if (!m_slot->file)
        return std::nullopt;
    return Begun{std::move(m_slot->file), std::exchange(m_slot->path, QByteArray()),
                 std::exchange(m_slot->uri, QByteArray())};
}

QString QueuedNextFile::takeFailure()
{
    const std::lock_guard lock(m_slot->mutex);
    return std::exchange(m_slot->failure, QString());
}
