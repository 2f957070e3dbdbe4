#pragma once

#include "playback/gsthandles.h"
#include "playback/nextfilehandoff.h"

#include <functional>
#include <memory>
#include <optional>
#include <QByteArray>
#include <QObject>
#include <QString>

class LocalMediaFile;

// The file that follows the open media on the same pipeline, with no gap.
// Once playbin has read all of the open media it asks, on a streaming thread,
// for what comes next; the source names it on the thread that made this
// object (NextFileHandoff), the file passes the checks an open makes, and
// playbin is given it. The device takes it over when its stream begins.
class QueuedNextFile {
public:
    // What the device needs to answer for a queued file that began.
    struct Begun {
        std::shared_ptr<const LocalMediaFile> file;
        QByteArray path;
        // The URI playbin reads it from.
        QByteArray uri;
    };

    // The source is asked on the calling thread, through its event loop.
    QueuedNextFile();
    // As detach().
    ~QueuedNextFile();
    QueuedNextFile(const QueuedNextFile &) = delete;
    QueuedNextFile &operator=(const QueuedNextFile &) = delete;

    void setSource(NextFileHandoff::Source source);
    // For tests: runs on the streaming thread before the queued file is read.
    // Takes effect at the next connectTo().
    void setReadFault(std::function<void()> fault) { m_readFault = std::move(fault); }

    // Lets playbin ask for the next file; one playbin at a time.
    void connectTo(GstElement *playbin);
    // Before playbin is let go: it asks no more. What it may still be
    // asking with keeps itself alive.
    void disconnectFrom(GstElement *playbin);

    // Asks wait until allow(): while opening, media read whole asks at once.
    void hold();
    // Lets the next ask through: the open media may be followed.
    void allow();
    // Takes back a file queued but not begun, and ends any waiting ask, so
    // that the open media can be played again from any point. Returns the
    // file playbin was given, null when none was: from here on no file is
    // given to playbin until the next allow(). playbin may still be
    // switching to the file returned, on a streaming thread.
    std::shared_ptr<const LocalMediaFile> drop();
    // Forgets a file queued but not begun, and why one could not be.
    void clear();
    // The file handed to playbin cannot be played after all (take it back
    // first with takeBegun()): `failure` says why, and playbin's ask for its
    // follower ends unanswered, so that the media ends.
    void fail(const QString &failure);
    // For good: the source's thread is going.
    void detach();

    // playbin has read all of the open media and asks for its follower,
    // waiting (held) for allow().
    bool isAsking() const;
    // A file was handed to playbin and has not begun.
    bool isPending() const;
    // The file handed to playbin, once its stream has begun; empty when none
    // was pending.
    std::optional<Begun> takeBegun();
    // Why the file the source named could not be queued; returned once.
    QString takeFailure();

private:
    struct Slot;
    struct Lookahead;
    static void queueNext(GstElement *playbin, void *data);
    static void readNext(const QByteArray &path, Slot &next);
    // As clear(), with the slot's mutex held.
    void clearLocked();

    // Lives on the source's thread; the handoff asks through it.
    std::unique_ptr<QObject> m_owner = std::make_unique<QObject>();
    std::shared_ptr<NextFileHandoff> m_handoff = NextFileHandoff::create(m_owner.get());
    // Shared with the streaming thread that fills it.
    std::shared_ptr<Slot> m_slot;
    unsigned long m_handler = 0;
    std::function<void()> m_readFault;
};
