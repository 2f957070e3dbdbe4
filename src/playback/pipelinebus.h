#pragma once

#include "playback/gsthandles.h"

#include <chrono>
#include <functional>
#include <memory>
#include <QByteArray>
#include <QString>

class QObject;
struct PipelineBusWaker;

// The bus of the device's playbin. Only the messages the device acts on are
// taken off; each goes to the handler, whichever call happened to take it.
// The device's own calls read it, and so does the event loop of the thread
// that made this object: when a message arrives, the streaming thread that
// posts it asks that loop, once for however many come before it runs, to
// take everything waiting and then to call the news listener. Nothing polls.
class PipelineBus {
public:
    using Deadline = std::chrono::steady_clock::time_point;
    using Handler = std::function<void(GstMessage *)>;

    explicit PipelineBus(Handler handler);
    // Pipelines let go may still post: they wake nothing from here on.
    ~PipelineBus();
    PipelineBus(const PipelineBus &) = delete;
    PipelineBus &operator=(const PipelineBus &) = delete;

    // Called from the event loop once the messages that woke it were handled.
    void setNewsListener(std::function<void()> listener);
    void reset(GstObjectPtr<GstBus> bus = {});
    // Hands every message waiting on the bus to the handler.
    void pump();
    // Hands messages to the handler until done() holds or the deadline
    // passes; true when done() held.
    bool waitFor(Deadline deadline, const std::function<bool()> &done);
    // Drops every message waiting on the bus.
    void flush();

    // The text of an error message.
    static QString errorText(GstMessage *message);
    // The media type decodebin found no element for, from a missing-plugin
    // message; empty for any other message.
    static QByteArray missingDecoderType(GstMessage *message);
    // An error of GStreamer's resource domain (a device or server that
    // failed), as against the stream's own.
    static bool isResourceError(GstMessage *message);
    // The message comes from a sink that is bin or inside it.
    static bool isFromSinkIn(GstMessage *message, GstElement *bin);

private:
    void detachBus();
    void takeNews();

    Handler m_handler;
    std::function<void()> m_newsListener;
    GstObjectPtr<GstBus> m_bus;
    // Lives on the thread that reads the bus; the waker posts to it.
    std::unique_ptr<QObject> m_owner;
    std::shared_ptr<PipelineBusWaker> m_waker;
};
