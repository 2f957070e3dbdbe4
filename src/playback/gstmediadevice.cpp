#include "playback/gstmediadevice.h"

#include "app/apperror.h"

#include <gst/gst.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <QFile>
#include <sys/stat.h>
#include <thread>
#include <utility>

namespace {

struct ObjectUnref {
    void operator()(gpointer object) const { gst_object_unref(object); }
};
template <typename T> using GstObjectPtr = std::unique_ptr<T, ObjectUnref>;

struct MessageUnref {
    void operator()(GstMessage *message) const { gst_message_unref(message); }
};
using MessagePtr = std::unique_ptr<GstMessage, MessageUnref>;

struct ErrorFree {
    void operator()(GError *error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

struct CharFree {
    void operator()(gchar *text) const { g_free(text); }
};
using CharPtr = std::unique_ptr<gchar, CharFree>;

struct TagListUnref {
    void operator()(GstTagList *tags) const { gst_tag_list_unref(tags); }
};
using TagListPtr = std::unique_ptr<GstTagList, TagListUnref>;

// The messages the device acts on; gst_bus_*pop_filtered drops all others.
constexpr auto kWatchedMessages =
    GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR | GST_MESSAGE_STATE_CHANGED |
                   GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_DURATION_CHANGED);
constexpr GstClockTime kOpenTimeout = 5 * GST_SECOND;
constexpr GstClockTime kSeekTimeout = 3 * GST_SECOND;
// Bounds each wait on the bus so the pipeline's own state is looked at again
// even when a message that would announce it has already been taken.
constexpr GstClockTime kPollSlice = 20 * GST_MSECOND;
// playbin's "flags" bit for subtitles (GstPlayFlags has no public header).
constexpr guint kPlayFlagText = 1u << 2;

int32_t toMilliseconds(gint64 ns)
{
    if (ns <= 0)
        return 0;
    return int32_t(std::min<gint64>(ns / gint64(GST_MSECOND), std::numeric_limits<int32_t>::max()));
}

QString errorText(GstMessage *message)
{
    GError *rawError = nullptr;
    gchar *rawDebug = nullptr;
    gst_message_parse_error(message, &rawError, &rawDebug);
    const ErrorPtr error(rawError);
    const CharPtr debug(rawDebug);
    if (!error || !error->message || !*error->message)
        return QStringLiteral("Internal data stream error.");
    return QString::fromUtf8(error->message);
}

// Takes ownership of a newly made element, which GStreamer hands out floating.
GstElement *sunk(GstElement *element)
{
    if (element)
        gst_object_ref_sink(element);
    return element;
}

} // namespace

struct GstMediaDevice::Impl {
    enum class Mode { Closed, Stopped, Playing, Paused };

    // Made at the first open, so that starting the program costs no GStreamer set-up.
    GstObjectPtr<GstElement> playbin;
    GstObjectPtr<GstBus> bus;
    QByteArray sinkDescription;
    // Loads GStreamer's plugins ahead of the first open; joined before the
    // pipeline is made and when the device goes.
    std::jthread warmUp;
    QByteArray fileName;
    QByteArray openedFile;
    Mode mode = Mode::Closed;
    // While set, an error on the bus is the result of open() (or of a restart
    // after a stream error) rather than a failure during playback.
    bool opening = false;
    bool asyncDone = false;
    bool ended = false;
    bool streamFailed = false;
    QString openError;
    QString streamError;
    GstState pipelineState = GST_STATE_NULL;
    int32_t length = 0;
    int32_t lastPosition = 0;
    uint16_t deviceId = 0;
    uint16_t lastDeviceId = 0;

    void handle(GstMessage *message);
    void pump();
    template <typename Done> bool waitFor(GstClockTime timeout, Done done);
    bool settled(bool needAsyncDone) const;
    QString preroll();
    int32_t readLength() const;
    void refreshLength();
    void createPipeline();
    void close();
    void changeState(GstState state);
    QString shownName() const { return QFile::decodeName(openedFile); }
    [[noreturn]] void failOpen(const QString &reason);
};

// Every bus message the device cares about is handled here, whichever call
// happened to take it off the bus.
void GstMediaDevice::Impl::handle(GstMessage *message)
{
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_EOS:
        if (!opening)
            ended = true;
        break;
    case GST_MESSAGE_ERROR: {
        const QString text = errorText(message);
        if (opening) {
            if (openError.isEmpty())
                openError = text;
        } else if (mode != Mode::Closed && !streamFailed) {
            // The first error says what went wrong; those after it only say
            // that streaming stopped.
            streamFailed = true;
            ended = true;
            streamError = QStringLiteral("Cannot play \"%1\": %2").arg(shownName(), text);
        }
        break;
    }
    case GST_MESSAGE_STATE_CHANGED:
        if (GST_MESSAGE_SRC(message) == GST_OBJECT_CAST(playbin.get()))
            gst_message_parse_state_changed(message, nullptr, &pipelineState, nullptr);
        break;
    case GST_MESSAGE_ASYNC_DONE:
        asyncDone = true;
        break;
    case GST_MESSAGE_DURATION_CHANGED:
        refreshLength();
        break;
    default:
        break;
    }
}

void GstMediaDevice::Impl::pump()
{
    while (const MessagePtr message{gst_bus_pop_filtered(bus.get(), kWatchedMessages)})
        handle(message.get());
}

template <typename Done> bool GstMediaDevice::Impl::waitFor(GstClockTime timeout, Done done)
{
    const gint64 deadline = g_get_monotonic_time() + gint64(timeout / GST_USECOND);
    for (;;) {
        if (done())
            return true;
        const gint64 left = deadline - g_get_monotonic_time();
        if (left <= 0)
            return false;
        const GstClockTime slice = std::min(GstClockTime(left) * GST_USECOND, kPollSlice);
        if (const MessagePtr message{
                gst_bus_timed_pop_filtered(bus.get(), slice, kWatchedMessages)})
            handle(message.get());
    }
}

// The pipeline has finished its last state change (or the preroll after a
// flushing seek). needAsyncDone: that change was asynchronous, so its
// ASYNC_DONE must have been seen too; this keeps an earlier, stale state from
// counting as the end of the change just asked for.
bool GstMediaDevice::Impl::settled(bool needAsyncDone) const
{
    if (needAsyncDone && !asyncDone)
        return false;
    const GstStateChangeReturn result = gst_element_get_state(playbin.get(), nullptr, nullptr, 0);
    return result == GST_STATE_CHANGE_SUCCESS || result == GST_STATE_CHANGE_NO_PREROLL;
}

// Takes the pipeline (in NULL, with its uri set) to PAUSED and waits, bounded,
// until it has prerolled. Returns why it failed, empty on success.
QString GstMediaDevice::Impl::preroll()
{
    opening = true;
    asyncDone = false;
    openError.clear();
    const GstStateChangeReturn result = gst_element_set_state(playbin.get(), GST_STATE_PAUSED);
    bool done = false;
    if (result == GST_STATE_CHANGE_FAILURE) {
        // The element that failed posts its error at once or very soon after.
        waitFor(100 * GST_MSECOND, [this] { return !openError.isEmpty(); });
    } else {
        const bool async = result == GST_STATE_CHANGE_ASYNC;
        done = waitFor(kOpenTimeout, [&] { return !openError.isEmpty() || settled(async); });
    }
    opening = false;
    if (!openError.isEmpty())
        return openError;
    if (result == GST_STATE_CHANGE_FAILURE)
        return QStringLiteral("The media could not be started.");
    if (!done)
        return QStringLiteral("Timed out waiting for the media to start.");
    return {};
}

int32_t GstMediaDevice::Impl::readLength() const
{
    gint64 ns = 0;
    if (gst_element_query_duration(playbin.get(), GST_FORMAT_TIME, &ns) && ns > 0)
        return toMilliseconds(ns);

    // An mp3 without a Xing/Info header states no duration; its parser
    // estimates one only after frames have played. Estimate it the same way
    // now: bytes of audio (tags excluded, as the demuxer answers) at the
    // stream's bit rate.
    gint64 bytes = 0;
    if (!gst_element_query_duration(playbin.get(), GST_FORMAT_BYTES, &bytes) || bytes <= 0)
        return 0;
    GstTagList *rawTags = nullptr;
    g_signal_emit_by_name(playbin.get(), "get-audio-tags", 0, &rawTags);
    const TagListPtr tags(rawTags);
    guint bitrate = 0;
    if (tags && !gst_tag_list_get_uint(tags.get(), GST_TAG_NOMINAL_BITRATE, &bitrate))
        gst_tag_list_get_uint(tags.get(), GST_TAG_BITRATE, &bitrate);
    if (bitrate == 0)
        return 0;
    return toMilliseconds(gint64(gst_util_uint64_scale(guint64(bytes), 8 * GST_SECOND, bitrate)));
}

void GstMediaDevice::Impl::refreshLength()
{
    // Once the end is reached the length stays fixed, so that position and
    // length keep answering the same value.
    if (ended || mode == Mode::Closed)
        return;
    gint64 ns = 0;
    if (gst_element_query_duration(playbin.get(), GST_FORMAT_TIME, &ns) && ns > 0)
        length = toMilliseconds(ns);
}

void GstMediaDevice::Impl::close()
{
    if (playbin) {
        gst_element_set_state(playbin.get(), GST_STATE_NULL);
        // Whatever the old media left on the bus no longer concerns anyone.
        gst_bus_set_flushing(bus.get(), TRUE);
        gst_bus_set_flushing(bus.get(), FALSE);
    }
    mode = Mode::Closed;
    openedFile.clear();
    opening = false;
    asyncDone = false;
    ended = false;
    streamFailed = false;
    openError.clear();
    streamError.clear();
    pipelineState = GST_STATE_NULL;
    length = 0;
    lastPosition = 0;
    deviceId = 0;
}

void GstMediaDevice::Impl::changeState(GstState state)
{
    if (gst_element_set_state(playbin.get(), state) != GST_STATE_CHANGE_FAILURE)
        return;
    pump();
    const QString reason = streamError.isEmpty()
                               ? QStringLiteral("The media device refused the command.")
                               : streamError;
    throw EMCIDeviceError(QStringLiteral("Cannot play \"%1\": %2").arg(shownName(), reason));
}

void GstMediaDevice::Impl::failOpen(const QString &reason)
{
    const QString text = QStringLiteral("Cannot open \"%1\": %2").arg(shownName(), reason);
    close();
    throw EMCIDeviceError(text);
}

GstMediaDevice::GstMediaDevice(const QByteArray &audioSinkDescription)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->sinkDescription = audioSinkDescription;
}

void GstMediaDevice::Impl::createPipeline()
{
    if (warmUp.joinable())
        warmUp.join();
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
    playbin.reset(sunk(gst_element_factory_make("playbin", nullptr)));
    if (!playbin)
        throw EMCIDeviceError(
            QStringLiteral("GStreamer has no playbin element (gstreamer1.0-plugins-base)."));

    if (sinkDescription.isEmpty()) {
        GstElementFactory *factory = gst_element_factory_find("autoaudiosink");
        if (!factory)
            throw EMCIDeviceError(QStringLiteral(
                "GStreamer has no autoaudiosink element (gstreamer1.0-plugins-good)."));
        gst_object_unref(factory);
    }
    // The sink plays behind a volume element of the device's own. Otherwise,
    // for a sink without a volume of its own (fakesink, alsasink), playbin
    // makes a volume element for every new stream, and GStreamer 1.22 never
    // frees it: some 4 KB lost with every track played.
    const QByteArray sink =
        sinkDescription.isEmpty() ? QByteArray("autoaudiosink") : sinkDescription;
    GError *rawError = nullptr;
    GstElement *audioSink =
        gst_parse_bin_from_description(("volume ! " + sink).constData(), TRUE, &rawError);
    const ErrorPtr error(rawError);
    if (!audioSink || error) {
        if (audioSink)
            gst_object_unref(sunk(audioSink));
        throw EMCIDeviceError(
            QStringLiteral("Invalid audio sink \"%1\": %2")
                .arg(QString::fromUtf8(sink),
                     error ? QString::fromUtf8(error->message) : QStringLiteral("no element")));
    }
    // playbin takes the floating references of both sinks.
    g_object_set(playbin.get(), "audio-sink", audioSink, nullptr);

    // Video (of mpg files) is decoded into a sink that shows nothing: only the
    // sound plays, and no video output is looked for on a machine that may
    // have no usable one.
    GstElement *videoSink = gst_element_factory_make("fakesink", nullptr);
    if (!videoSink)
        throw EMCIDeviceError(QStringLiteral("GStreamer has no fakesink element."));
    g_object_set(videoSink, "sync", TRUE, nullptr);
    g_object_set(playbin.get(), "video-sink", videoSink, nullptr);

    guint flags = 0;
    g_object_get(playbin.get(), "flags", &flags, nullptr);
    g_object_set(playbin.get(), "flags", flags & ~kPlayFlagText, nullptr);

    bus.reset(gst_element_get_bus(playbin.get()));
}

// The first open of a format pays for loading its plugins: the libav decoders
// alone take some 60 ms. Loading them on a worker thread while the window
// waits for the user makes the first track start as fast as the later ones.
void GstMediaDevice::prepareInBackground()
{
    if (m_impl->playbin || m_impl->warmUp.joinable())
        return;
    m_impl->warmUp = std::jthread([] {
        if (!gst_is_initialized())
            gst_init(nullptr, nullptr);
        for (const char *name : {"coreelements", "playback", "typefindfunctions", "audioparsers",
                                 "id3demux", "libav", "wavparse", "asf", "mpegpsdemux",
                                 "audioconvert", "audioresample", "volume", "autodetect"}) {
            if (GstPlugin *plugin = gst_plugin_load_by_name(name))
                gst_object_unref(plugin);
        }
    });
}

GstMediaDevice::~GstMediaDevice()
{
    m_impl->close();
}

void GstMediaDevice::setFileName(const QByteArray &path)
{
    m_impl->fileName = path;
}

QByteArray GstMediaDevice::fileName() const
{
    return m_impl->fileName;
}

void GstMediaDevice::open()
{
    Impl &d = *m_impl;
    if (!d.playbin) {
        try {
            d.createPipeline();
        } catch (const EMCIDeviceError &) {
            d.bus.reset();
            d.playbin.reset();
            throw;
        }
    }
    d.close();
    d.openedFile = d.fileName;
    const QByteArray &path = d.openedFile;

    // Refuse anything but a regular file before GStreamer sees it: filesrc
    // would block for ever opening a FIFO that has no writer.
    if (path.isEmpty() || path.contains('\0'))
        d.failOpen(QStringLiteral("Resource not found."));
    struct stat info {};
    if (::stat(path.constData(), &info) != 0) {
        const int error = errno;
        d.failOpen(error == ENOENT || error == ENOTDIR
                       ? QStringLiteral("Resource not found.")
                       : QString::fromLocal8Bit(std::strerror(error)));
    }
    if (!S_ISREG(info.st_mode))
        d.failOpen(QStringLiteral("Not a regular file."));

    GError *rawError = nullptr;
    const CharPtr uri(gst_filename_to_uri(path.constData(), &rawError));
    const ErrorPtr error(rawError);
    if (!uri)
        d.failOpen(error ? QString::fromUtf8(error->message)
                         : QStringLiteral("The file name cannot be made into a URI."));
    g_object_set(d.playbin.get(), "uri", uri.get(), "volume", 1.0, nullptr);

    const QString failure = d.preroll();
    if (!failure.isEmpty())
        d.failOpen(failure);
    gint audioStreams = 0;
    g_object_get(d.playbin.get(), "n-audio", &audioStreams, nullptr);
    if (audioStreams <= 0)
        d.failOpen(QStringLiteral("The file has no audio stream."));

    d.mode = Impl::Mode::Stopped;
    d.length = d.readLength();
    d.lastPosition = 0;
    if (++d.lastDeviceId == 0)
        d.lastDeviceId = 1;
    d.deviceId = d.lastDeviceId;
}

void GstMediaDevice::play()
{
    Impl &d = *m_impl;
    if (d.mode == Impl::Mode::Closed)
        return;
    d.pump();
    d.changeState(GST_STATE_PLAYING);
    d.mode = Impl::Mode::Playing;
}

void GstMediaDevice::pause()
{
    Impl &d = *m_impl;
    if (d.mode == Impl::Mode::Playing) {
        d.changeState(GST_STATE_PAUSED);
        d.mode = Impl::Mode::Paused;
    } else if (d.mode == Impl::Mode::Paused) {
        d.changeState(GST_STATE_PLAYING);
        d.mode = Impl::Mode::Playing;
    }
}

void GstMediaDevice::stop()
{
    Impl &d = *m_impl;
    if (d.mode != Impl::Mode::Playing && d.mode != Impl::Mode::Paused)
        return;
    d.changeState(GST_STATE_PAUSED);
    d.mode = Impl::Mode::Stopped;
}

int32_t GstMediaDevice::position()
{
    Impl &d = *m_impl;
    if (d.mode == Impl::Mode::Closed)
        return 0;
    d.pump();
    if (d.ended)
        return d.length;
    gint64 ns = -1;
    if (gst_element_query_position(d.playbin.get(), GST_FORMAT_TIME, &ns) && ns >= 0)
        d.lastPosition = toMilliseconds(ns);
    // Some streams (mpg) run on past the length they state, and an estimated
    // length can be short; only the end of stream counts as the end.
    if (d.length > 0 && d.lastPosition >= d.length)
        return d.length - 1;
    return d.lastPosition;
}

void GstMediaDevice::setPosition(int32_t ms)
{
    Impl &d = *m_impl;
    if (d.mode == Impl::Mode::Closed)
        return;
    d.pump();
    ms = std::max(ms, 0);
    if (d.length > 0)
        ms = std::min(ms, d.length);

    if (d.streamFailed) {
        // Elements that met an error stay stopped; start the media afresh.
        gst_element_set_state(d.playbin.get(), GST_STATE_NULL);
        d.streamFailed = false;
        d.ended = false;
        const QString failure = d.preroll();
        if (!failure.isEmpty()) {
            d.streamFailed = true;
            d.ended = true;
            d.mode = Impl::Mode::Stopped;
            throw EMCIDeviceError(
                QStringLiteral("Cannot play \"%1\": %2").arg(d.shownName(), failure));
        }
    } else {
        d.changeState(GST_STATE_PAUSED);
    }
    d.mode = Impl::Mode::Stopped;
    d.pump();

    d.asyncDone = false;
    if (!gst_element_seek_simple(d.playbin.get(), GST_FORMAT_TIME,
                                 GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                 gint64(ms) * gint64(GST_MSECOND)))
        throw EMCIDeviceError(QStringLiteral("Cannot seek in \"%1\".").arg(d.shownName()));
    d.ended = false;
    // The flushing seek prerolls again; position() answers the new point
    // only once that is done.
    d.waitFor(kSeekTimeout, [&d] { return d.streamFailed || d.settled(true); });
    d.lastPosition = ms;
}

int32_t GstMediaDevice::trackLength(int track)
{
    Impl &d = *m_impl;
    if (d.mode == Impl::Mode::Closed || track != 0)
        return 0;
    d.pump();
    return d.length;
}

uint16_t GstMediaDevice::deviceId() const
{
    return m_impl->deviceId;
}

void GstMediaDevice::setVolume(int volume)
{
    if (m_impl->mode == Impl::Mode::Closed)
        return;
    g_object_set(m_impl->playbin.get(), "volume", std::clamp(volume, 0, 1000) / 1000.0, nullptr);
}

QString GstMediaDevice::takeStreamError()
{
    Impl &d = *m_impl;
    if (d.mode != Impl::Mode::Closed)
        d.pump();
    return std::exchange(d.streamError, QString());
}

bool GstMediaDevice::waitUntilPlaying(int timeoutMs)
{
    Impl &d = *m_impl;
    if (d.mode == Impl::Mode::Closed)
        return false;
    const auto playing = [&d] {
        GstState current = GST_STATE_NULL;
        GstState pending = GST_STATE_NULL;
        gst_element_get_state(d.playbin.get(), &current, &pending, 0);
        return d.pipelineState == GST_STATE_PLAYING && current == GST_STATE_PLAYING &&
               pending == GST_STATE_VOID_PENDING;
    };
    return d.waitFor(GstClockTime(std::max(timeoutMs, 0)) * GST_MSECOND, [&] {
        return d.streamFailed || playing();
    }) && playing();
}

double GstMediaDevice::outputVolume() const
{
    if (m_impl->mode == Impl::Mode::Closed)
        return 0.0;
    gdouble volume = 0.0;
    g_object_get(m_impl->playbin.get(), "volume", &volume, nullptr);
    return volume;
}
