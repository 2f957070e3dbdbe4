#include "playback/pipelinebus.h"

#include "playback/devicetexts.h"

#include <gst/gst.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <QMetaObject>
#include <QObject>
#include <thread>
#include <utility>

namespace {

// The messages the device acts on; gst_bus_*pop_filtered drops all others.
constexpr auto kWatchedMessages =
    GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR | GST_MESSAGE_STATE_CHANGED |
                   GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_DURATION_CHANGED | GST_MESSAGE_ELEMENT |
                   GST_MESSAGE_STREAM_START | GST_MESSAGE_APPLICATION);
// Bounds each wait on the bus so the pipeline's own state is looked at again
// even when a message that would announce it has already been taken.
constexpr GstClockTime kPollSlice = 20 * GST_MSECOND;

} // namespace

// Shared by the bus's sync handler, which may run on any streaming thread
// and outlive the PipelineBus (a pipeline let go still posts), and the
// owner's thread. `owner` is cleared under the mutex before it goes.
struct PipelineBusWaker : std::enable_shared_from_this<PipelineBusWaker> {
    std::mutex mutex;
    QObject *owner = nullptr;
    std::function<void()> takeNews;
    // A wake is on its way: the messages after it are taken by the same one.
    std::atomic<bool> posted{false};

    void wake()
    {
        if (posted.exchange(true))
            return;
        const std::lock_guard lock(mutex);
        if (!owner)
            return;
        QMetaObject::invokeMethod(
            owner,
            [self = shared_from_this()] {
                self->posted = false;
                if (self->takeNews)
                    self->takeNews();
            },
            Qt::QueuedConnection);
    }
};

namespace {

GstBusSyncReply wakeOwner(GstBus *, GstMessage *message, gpointer data)
{
    if (GST_MESSAGE_TYPE(message) & kWatchedMessages)
        (*static_cast<std::shared_ptr<PipelineBusWaker> *>(data))->wake();
    return GST_BUS_PASS;
}

} // namespace

PipelineBus::PipelineBus(Handler handler)
    : m_handler(std::move(handler)), m_owner(std::make_unique<QObject>()),
      m_waker(std::make_shared<PipelineBusWaker>())
{
    m_waker->owner = m_owner.get();
    // Runs on the owner's thread only, where this object is used.
    m_waker->takeNews = [this] { takeNews(); };
}

PipelineBus::~PipelineBus()
{
    detachBus();
    const std::lock_guard lock(m_waker->mutex);
    m_waker->owner = nullptr;
    m_waker->takeNews = nullptr;
}

void PipelineBus::setNewsListener(std::function<void()> listener)
{
    m_newsListener = std::move(listener);
}

void PipelineBus::reset(GstObjectPtr<GstBus> bus)
{
    detachBus();
    m_bus = std::move(bus);
    if (m_bus)
        gst_bus_set_sync_handler(
            m_bus.get(), wakeOwner, new std::shared_ptr<PipelineBusWaker>(m_waker),
            [](gpointer data) { delete static_cast<std::shared_ptr<PipelineBusWaker> *>(data); });
}

void PipelineBus::detachBus()
{
    if (m_bus)
        gst_bus_set_sync_handler(m_bus.get(), nullptr, nullptr, nullptr);
}

void PipelineBus::takeNews()
{
    if (!m_bus)
        return;
    pump();
    if (m_newsListener)
        m_newsListener();
}

// A handler may let the pipeline go, and its bus with it.
void PipelineBus::pump()
{
    while (m_bus) {
        const GstMessagePtr message{gst_bus_pop_filtered(m_bus.get(), kWatchedMessages)};
        if (!message)
            return;
        m_handler(message.get());
    }
}

bool PipelineBus::waitFor(Deadline deadline, const std::function<bool()> &done)
{
    for (;;) {
        if (done())
            return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        const GstClockTime slice = std::min(GstClockTime(left.count()) * GST_MSECOND, kPollSlice);
        if (!m_bus) {
            std::this_thread::sleep_for(std::chrono::nanoseconds(slice));
            continue;
        }
        if (const GstMessagePtr message{
                gst_bus_timed_pop_filtered(m_bus.get(), slice, kWatchedMessages)})
            m_handler(message.get());
    }
}

void PipelineBus::flush()
{
    if (!m_bus)
        return;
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
