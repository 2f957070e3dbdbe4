/*
 * Takes the watched messages off a GStreamer bus and runs the handler on each, in the thread that
 * calls pump() or waitFor(). reset() has to supply a bus before either is used. The static
 * functions look at one message at a time and touch neither the bus nor the handler, so a handler
 * can call them on the message it is given.
 */
#include "playback/pipelinebus.h"

#include "playback/devicetexts.h"

#include <gst/gst.h>

#include <algorithm>
#include <utility>

namespace {

// The messages the device acts on; gst_bus_*pop_filtered drops all others.
constexpr auto kWatchedMessages = GstMessageType(
    GST_MESSAGE_EOS | GST_MESSAGE_ERROR | GST_MESSAGE_STATE_CHANGED | GST_MESSAGE_ASYNC_DONE |
    GST_MESSAGE_DURATION_CHANGED | GST_MESSAGE_ELEMENT | GST_MESSAGE_STREAM_START);
// Bounds each wait on the bus so the pipeline's own state is looked at again
// even when a message that would announce it has already been taken.
constexpr GstClockTime kPollSlice = 20 * GST_MSECOND;

} // namespace

PipelineBus::PipelineBus(Handler handler) : m_handler(std::move(handler)) {}

void PipelineBus::reset(GstObjectPtr<GstBus> bus)
{
    m_bus = std::move(bus);
}

void PipelineBus::pump()
{
    // The message is released once the handler returns; a handler that wants it for longer needs a
    // reference of its own.
    while (const GstMessagePtr message{gst_bus_pop_filtered(m_bus.get(), kWatchedMessages)})
        m_handler(message.get());
}

bool PipelineBus::waitFor(Deadline deadline, const std::function<bool()> &done)
{
    for (;;) {
        // Checked ahead of the clock, so a condition met by the last message counts even if the
        // deadline has passed meanwhile.
        if (done())
            return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        // With 50 ms left the wait is at most 20 ms; with 7 ms left it is at most 7.
        const GstClockTime slice = std::min(GstClockTime(left.count()) * GST_MSECOND, kPollSlice);
        if (const GstMessagePtr message{
                gst_bus_timed_pop_filtered(m_bus.get(), slice, kWatchedMessages)})
            m_handler(message.get());
    }
}

void PipelineBus::flush()
{
    // Flushing empties the queue but also makes the bus refuse new messages, so it has to be
    // switched off again at once.
    gst_bus_set_flushing(m_bus.get(), TRUE);
    gst_bus_set_flushing(m_bus.get(), FALSE);
}

QString PipelineBus::errorText(GstMessage *message)
{
    GError *rawError = nullptr;
    gchar *rawDebug = nullptr;
    gst_message_parse_error(message, &rawError, &rawDebug);
    const GErrorPtr error(rawError);
    const GCharPtr debug(rawDebug);
    if (!error || !error->message || !*error->message)
        return DeviceTexts::internalStreamError();
    return QString::fromUtf8(error->message);
}

QByteArray PipelineBus::missingDecoderType(GstMessage *message)
{
    const GstStructure *details = gst_message_get_structure(message);
    if (!details || !gst_structure_has_name(details, "missing-plugin") ||
        g_strcmp0(gst_structure_get_string(details, "type"), "decoder") != 0)
        return {};
    GstCaps *rawCaps = nullptr;
    // The caps come back with a reference of their own, which GstCapsPtr gives up.
    if (!gst_structure_get(details, "detail", GST_TYPE_CAPS, &rawCaps, nullptr) || !rawCaps)
        return {};
    const GstCapsPtr caps(rawCaps);
    return gst_caps_get_size(caps.get()) > 0
               ? gst_structure_get_name(gst_caps_get_structure(caps.get(), 0))
               : "";
}

bool PipelineBus::isResourceError(GstMessage *message)
{
    GError *rawError = nullptr;
    gst_message_parse_error(message, &rawError, nullptr);
    const GErrorPtr error(rawError);
    return error && error->domain == GST_RESOURCE_ERROR;
}

bool PipelineBus::isFromSinkIn(GstMessage *message, GstElement *bin)
{
    GstObject *source = GST_MESSAGE_SRC(message);
    // Ancestors are followed all the way up, so a sink nested several bins deep counts too.
    return bin && source && GST_IS_ELEMENT(source) &&
           GST_OBJECT_FLAG_IS_SET(source, GST_ELEMENT_FLAG_SINK) &&
           (source == GST_OBJECT_CAST(bin) ||
            gst_object_has_as_ancestor(source, GST_OBJECT_CAST(bin)));
}
