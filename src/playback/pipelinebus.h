#pragma once

#include "playback/gsthandles.h"

#include <chrono>
#include <functional>
#include <QByteArray>
#include <QString>

// The bus of the device's playbin, read from inside the device's own calls
// rather than from an event loop. Only the messages the device acts on are
// taken off; each goes to the handler, whichever call happened to take it.
class PipelineBus {
public:
    using Deadline = std::chrono::steady_clock::time_point;
    using Handler = std::function<void(GstMessage *)>;

    explicit PipelineBus(Handler handler);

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
    Handler m_handler;
    GstObjectPtr<GstBus> m_bus;
};
