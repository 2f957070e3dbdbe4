#include "playback/pipelinebuilder.h"

#include "core/apperror.h"
#include "playback/audiosinkselector.h"
#include "playback/devicetexts.h"
#include "playback/localmediapolicy.h"
#include "playback/localonlyguard.h"
#include "playback/mp3encodertag.h"
#include "playback/outputformat.h"
#include "playback/outputpacecheck.h"
#include "playback/playedsilence.h"
#include "playback/replaygainleveller.h"
#include "playback/sinkformatanswer.h"
#include "playback/sinktagfilter.h"

#include <gst/gst.h>

#include <cstring>
#include <mutex>
#include <optional>
#include <span>
#include <utility>

namespace {

// The resamplers' quality (0 to 10): a file queued behind a track of
// another rate is converted on its way to the output with the best, so that
// its resampling adds nothing a listener could hear.
constexpr char kResamplerQuality[] = "10";

// playbin's "flags" bits for video and subtitles (GstPlayFlags has no public header).
constexpr guint kPlayFlagVideo = 1u << 0;
constexpr guint kPlayFlagText = 1u << 2;

// When a synchronised sink was due to play the buffer, on the steady clock:
// `handedAt` less how late the sink's clock says the buffer came. A sink
// that does not synchronise plays a buffer when it is handed over.
std::chrono::steady_clock::time_point dueTime(GstElement *sink, GstBuffer *buffer, GstPad *pad,
                                              std::chrono::steady_clock::time_point handedAt)
{
    gboolean sync = FALSE;
    g_object_get(sink, "sync", &sync, nullptr);
    const GstObjectPtr<GstClock> clock(gst_element_get_clock(sink));
    const std::unique_ptr<GstEvent, decltype(&gst_event_unref)> segmentEvent(
        gst_pad_get_sticky_event(pad, GST_EVENT_SEGMENT, 0), gst_event_unref);
    if (!sync || !clock || !segmentEvent || !GST_BUFFER_PTS_IS_VALID(buffer))
        return handedAt;
    const GstSegment *segment = nullptr;
    gst_event_parse_segment(segmentEvent.get(), &segment);
    const GstClockTime running =
        gst_segment_to_running_time(segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer));
    if (!GST_CLOCK_TIME_IS_VALID(running))
        return handedAt;
    const GstClockTime due = gst_element_get_base_time(sink) + running;
    const GstClockTimeDiff late = GST_CLOCK_DIFF(due, gst_clock_get_time(clock.get()));
    return handedAt - std::chrono::nanoseconds(late);
}

// fakesink's handoff, once the buffer's time has come.
void passToListener(GstElement *sink, GstBuffer *buffer, GstPad *pad, gpointer data)
{
    const auto &listener = *static_cast<const SinkListener *>(data);
    SinkBlock block;
    block.playedAt = std::chrono::steady_clock::now();
    block.dueAt = dueTime(sink, buffer, pad, block.playedAt);
    const GstCapsPtr caps(gst_pad_get_current_caps(pad));
    if (!caps)
        return;
    const GstStructure *format = gst_caps_get_structure(caps.get(), 0);
    const bool floats = g_strcmp0(gst_structure_get_string(format, "format"), "F32LE") == 0;
    gst_structure_get_int(format, "rate", &block.rate);
    gst_structure_get_int(format, "channels", &block.channels);
    if (!floats || block.rate <= 0 || block.channels <= 0)
        return;
    const GstBufferReading reading(buffer);
    if (!reading.isMapped())
        return;
    block.samples = {reinterpret_cast<const float *>(reading.data()),
                     reading.size() / sizeof(float)};
    listener(block);
}

void freeListener(gpointer data, GClosure *)
{
    delete static_cast<SinkListener *>(data);
}

// Connects the listener to the first fakesink inside the audio sink's bin.
void connectListener(GstElement *sinkBin, const SinkListener &listener)
{
    const GstIteratorPtr elements(gst_bin_iterate_sinks(GST_BIN(sinkBin)));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(elements.get(), &item) == GST_ITERATOR_OK) {
        auto *element = GST_ELEMENT(g_value_get_object(&item));
        GstElementFactory *factory = gst_element_get_factory(element);
        if (factory && g_strcmp0(GST_OBJECT_NAME(factory), "fakesink") == 0) {
            g_object_set(element, "signal-handoffs", TRUE, nullptr);
            g_signal_connect_data(element, "handoff", G_CALLBACK(passToListener),
                                  new SinkListener(listener), freeListener, GConnectFlags(0));
            g_value_reset(&item);
            break;
        }
        g_value_reset(&item);
    }
    g_value_unset(&item);
}

// mp3 is decoded by mpg123 rather than libav, which ranks alike: libav's
// plugin brings some 30 MiB of libraries into memory that only wma needs.
void preferMpg123()
{
    static std::once_flag preferred;
    std::call_once(preferred, [] {
        const GstObjectPtr<GstPluginFeature> decoder(
            gst_registry_lookup_feature(gst_registry_get(), "mpg123audiodec"));
        if (decoder)
            gst_plugin_feature_set_rank(decoder.get(), GST_RANK_PRIMARY);
    });
}

// GstAutoplugSelectResult (decodebin has no public header for it).
constexpr gint kAutoplugTry = 0;
constexpr gint kAutoplugExpose = 1;

// decodebin's choice of an element for a stream: a video decoder is not
// taken, so the video of an mpg file stays undecoded (playbin leaves it
// unlinked, as its video flag is off) and costs no CPU.
gint skipVideoDecoders(GstElement *, GstPad *, GstCaps *, GstElementFactory *factory, gpointer)
{
    const gchar *klass = gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS);
    const bool videoDecoder = klass && std::strstr(klass, "Decoder") && std::strstr(klass, "Video");
    return videoDecoder ? kAutoplugExpose : kAutoplugTry;
}

// The size of the stream the parser at `pad` reads, 0 when it is not known.
uint64_t streamBytes(GstPad *pad)
{
    gint64 bytes = 0;
    return gst_pad_peer_query_duration(pad, GST_FORMAT_BYTES, &bytes) && bytes > 0 ? uint64_t(bytes)
                                                                                   : 0;
}

// On the mp3 parser's first buffer, the Info header is mended before the
// parser reads it: an encoder tag that ffmpeg wrote gets LAME's name, so that
// the parser trims the encoder's delay and padding (by clipping meta, which
// mpg123's decoder honours) and tracks join sample by sample; a frame count
// the stream cannot hold is cleared, so that the length is estimated rather
// than taken from it. Later buffers pass untouched.
GstPadProbeReturn mendInfoHeader(GstPad *pad, GstPadProbeInfo *info, gpointer)
{
    GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!buffer)
        return GST_PAD_PROBE_OK;
    std::optional<size_t> nameAt;
    std::optional<size_t> framesAt;
    {
        const GstBufferReading reading(buffer);
        if (reading.isMapped()) {
            const std::span<const uint8_t> bytes{reading.data(), reading.size()};
            nameAt = Mp3EncoderTag::ffmpegNameAt(bytes);
            framesAt = Mp3EncoderTag::impossibleFrameCountAt(bytes, streamBytes(pad));
        }
    }
    if (nameAt || framesAt) {
        buffer = gst_buffer_make_writable(buffer);
        GST_PAD_PROBE_INFO_DATA(info) = buffer;
    }
    if (nameAt)
        gst_buffer_fill(buffer, *nameAt, Mp3EncoderTag::kLameName,
                        std::strlen(Mp3EncoderTag::kLameName));
    if (framesAt)
        gst_buffer_memset(buffer, *framesAt, 0, 4);
    return GST_PAD_PROBE_REMOVE;
}

void onElementSetup(GstElement *, GstElement *element, gpointer)
{
    GstElementFactory *factory = gst_element_get_factory(element);
    if (!factory)
        return;
    if (g_strcmp0(GST_OBJECT_NAME(factory), "decodebin") == 0) {
        g_signal_connect(element, "autoplug-select", G_CALLBACK(skipVideoDecoders), nullptr);
    } else if (g_strcmp0(GST_OBJECT_NAME(factory), "mpegaudioparse") == 0) {
        const GstObjectPtr<GstPad> sink(gst_element_get_static_pad(element, "sink"));
        if (sink)
            gst_pad_add_probe(sink.get(), GST_PAD_PROBE_TYPE_BUFFER, mendInfoHeader, nullptr,
                              nullptr);
    }
}

} // namespace

PipelineBuilder::PipelineBuilder(const QByteArray &sinkDescription)
    : m_sinkDescription(sinkDescription)
{}

PipelineBuilder::~PipelineBuilder()
{
    m_warmUp.release();
}

void PipelineBuilder::listenToSink(SinkListener listener)
{
    m_sinkListener = std::move(listener);
}

// The first open of a format pays for loading its plugins. Loading those of
// mp3, the file type the window starts with, on a worker thread while the
// window waits for the user makes the first track start as fast as the later
// ones; other formats load theirs when first played (libav's decoders for wma
// take some 60 ms more), and the process stays small until then.
void PipelineBuilder::warmUpInBackground(std::function<void()> ended)
{
    if (m_warmUp.isOwned())
        return;
    // The choice is shared with the thread, which the reaper may finish after
    // this builder has gone.
    m_warmUp = OwnedThread(
        [chosen = m_chosenSink, choose = m_sinkDescription.isEmpty(), warmed = m_warmedUp,
         ended = std::move(ended)] {
            LocalMediaPolicy::applyToRegistry();
            preferMpg123();
            for (const char *name :
                 {"coreelements", "app", "playback", "typefindfunctions", "audioparsers",
                  "id3demux", "mpg123", "audioconvert", "audioresample", "volume", "replaygain"}) {
                const GstObjectPtr<GstPlugin> plugin(gst_plugin_load_by_name(name));
            }
            // Asking the sound server takes a round trip to it, or up to the
            // selector's bound when it does not answer: done here, not in the
            // window. The question loads the server's plugin; ALSA's (and its
            // libraries, some 0.5 MB) only when it is the answer.
            if (choose) {
                *chosen = AudioSinkSelector::chooseSink();
                if (*chosen == "alsasink") {
                    const GstObjectPtr<GstPlugin> alsa(gst_plugin_load_by_name("alsa"));
                }
            }
            warmed->store(true);
            if (ended)
                ended();
        },
        "gst warm-up");
}

// The given description, or the desktop's sound server (ALSA without one),
// chosen once: a sink rebuilt later connects to the same kind of output.
QByteArray PipelineBuilder::chosenSinkDescription()
{
    if (!m_sinkDescription.isEmpty())
        return m_sinkDescription;
    if (m_chosenSink->isEmpty())
        *m_chosenSink = AudioSinkSelector::chooseSink();
    const QByteArray name = *m_chosenSink;
    const GstObjectPtr<GstElementFactory> factory(gst_element_factory_find(name.constData()));
    if (!factory)
        throw EMCIDeviceError(DeviceTexts::missingElement(name));
    return name;
}

bool PipelineBuilder::isWarm() const
{
    return m_built || *m_warmedUp;
}

bool PipelineBuilder::buildsOutputAtOnce() const
{
    return isWarm() && (!m_sinkDescription.isEmpty() || !m_chosenSink->isEmpty());
}

PipelineBuilder::Pipeline PipelineBuilder::build()
{
    m_warmUp.join();
    m_built = true;
    LocalMediaPolicy::applyToRegistry();
    preferMpg123();
    std::shared_ptr<GstElement> pipeline =
        sunkElement(gst_element_factory_make("playbin", nullptr));
    if (!pipeline)
        throw EMCIDeviceError(DeviceTexts::missingElement("playbin"));

    // The decoded sound ends in an appsink, in float samples: at the track's
    // own rate and in its own channels while it is opened (OutputFormat), then
    // in the output's, to which GStreamer's own converters bring a file queued
    // behind it, so that the output plays every queued track on one stream.
    // The leveller applies the ReplayGain the file's tags give, to float
    // samples, so that nothing it does is rounded to the file's sample size
    // or clipped on the way. The volume
    // element stays at 1 (and passes the sound through untouched); without
    // one, playbin makes a volume element for every new stream, and
    // GStreamer 1.22 never frees it: some 4 KB lost with every track played.
    GError *rawError = nullptr;
    const GstObjectPtr<GstElement> sinkBin = sunkElement(gst_parse_bin_from_description(
        (QByteArrayLiteral("audioconvert ! audio/x-raw,format=F32LE ! rgvolume name=leveller ! "
                           "audioconvert ! "
                           "audioresample quality=") +
         kResamplerQuality + " ! capsfilter name=format ! " +
         (m_decoderElements.isEmpty() ? QByteArray() : m_decoderElements + " ! ") +
         "volume ! appsink name=decoded sync=false async=true emit-signals=true "
         "max-buffers=2 drop=false")
            .constData(),
        TRUE, &rawError));
    const GErrorPtr error(rawError);
    if (!sinkBin || error)
        throw EMCIDeviceError(DeviceTexts::invalidSink(
            "appsink", error ? QString::fromUtf8(error->message) : QStringLiteral("no element")));
    // The bin keeps its elements.
    GstElement *const decoded = gst_bin_get_by_name(GST_BIN(sinkBin.get()), "decoded");
    gst_object_unref(decoded);
    GstElement *const format = gst_bin_get_by_name(GST_BIN(sinkBin.get()), "format");
    gst_object_unref(format);
    OutputFormat::leaveFree(format);
    GstElement *const leveller = gst_bin_get_by_name(GST_BIN(sinkBin.get()), "leveller");
    gst_object_unref(leveller);
    ReplayGainLeveller::attachTo(leveller, m_replayGain);
    // playbin keeps a reference of its own.
    g_object_set(pipeline.get(), "audio-sink", sinkBin.get(), nullptr);

    // Only the sound plays: the video of mpg files and subtitles are never
    // decoded. playbin still makes a video sink for a video stream it leaves
    // alone, so it gets one that looks for no video output.
    const GstObjectPtr<GstElement> videoSink =
        sunkElement(gst_element_factory_make("fakesink", nullptr));
    if (!videoSink)
        throw EMCIDeviceError(DeviceTexts::missingElement("fakesink"));
    g_object_set(pipeline.get(), "video-sink", videoSink.get(), nullptr);
    guint flags = 0;
    g_object_get(pipeline.get(), "flags", &flags, nullptr);
    g_object_set(pipeline.get(), "flags", flags & ~(kPlayFlagVideo | kPlayFlagText), nullptr);
    g_signal_connect(pipeline.get(), "element-setup", G_CALLBACK(onElementSetup), nullptr);
    LocalOnlyGuard::attachTo(pipeline.get());

    GstObjectPtr<GstBus> bus(gst_element_get_bus(pipeline.get()));
    return Pipeline{std::move(pipeline), std::move(bus), sinkBin.get(), decoded, format, leveller};
}

namespace {

// The output runs on the system clock rather than the sound server's: the
// server's clock, read through a timing report libpulse refreshes only every
// second or so once a stream is steady, stands still after a flush until the
// report catches up, and the position with it (up to 1.7 s after a pick).
// The sink plays the samples one after another as the device takes them, and
// is not made to skip or stretch them to the system clock.
void keepToTheSystemClock(GstElement *pipeline, GstElement *sinkBin)
{
    const GstObjectPtr<GstClock> clock(gst_system_clock_obtain());
    gst_pipeline_use_clock(GST_PIPELINE(pipeline), clock.get());
    const GstIteratorPtr sinks(gst_bin_iterate_sinks(GST_BIN(sinkBin)));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(sinks.get(), &item) == GST_ITERATOR_OK) {
        GObject *sink = G_OBJECT(g_value_get_object(&item));
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(sink), "slave-method"))
            gst_util_set_object_arg(sink, "slave-method", "none");
        g_value_reset(&item);
    }
    g_value_unset(&item);
}

GstElement *addElement(GstElement *pipeline, const char *factory)
{
    GstElement *element = gst_element_factory_make(factory, nullptr);
    if (!element)
        throw EMCIDeviceError(DeviceTexts::missingElement(factory));
    gst_bin_add(GST_BIN(pipeline), element);
    return element;
}

} // namespace

PipelineBuilder::Output PipelineBuilder::buildOutput(const GstCaps *format)
{
    m_warmUp.join();
    const QByteArray sink = chosenSinkDescription();
    std::shared_ptr<GstElement> pipeline = sunkElement(gst_pipeline_new("output"));
    GstElement *const feed = addElement(pipeline.get(), "appsrc");
    GstElement *const volume = addElement(pipeline.get(), "volume");
    // They pass the sound through untouched where the sink takes its format,
    // and convert it as the sink needs where it does not.
    GstElement *const converter = addElement(pipeline.get(), "audioconvert");
    GstElement *const resampler = addElement(pipeline.get(), "audioresample");
    gst_util_set_object_arg(G_OBJECT(resampler), "quality", kResamplerQuality);
    g_object_set(feed, "caps", format, "format", GST_FORMAT_TIME, "is-live", FALSE, "block", FALSE,
                 "emit-signals", TRUE, nullptr);

    GError *rawError = nullptr;
    GstElement *const sinkBin = gst_parse_bin_from_description(sink.constData(), TRUE, &rawError);
    const GErrorPtr error(rawError);
    if (!sinkBin || error) {
        if (sinkBin)
            gst_object_unref(gst_object_ref_sink(sinkBin));
        throw EMCIDeviceError(DeviceTexts::invalidSink(
            sink, error ? QString::fromUtf8(error->message) : QStringLiteral("no element")));
    }
    gst_bin_add(GST_BIN(pipeline.get()), sinkBin);
    if (!gst_element_link_many(feed, volume, converter, resampler, sinkBin, nullptr))
        throw EMCIDeviceError(DeviceTexts::invalidSink(sink, QStringLiteral("not linked")));
    if (m_sinkListener)
        connectListener(sinkBin, m_sinkListener);
    SinkTagFilter::attachTo(sinkBin);
    SinkFormatAnswer::attachTo(sinkBin);
    PlayedSilence::attachTo(volume);
    OutputPaceCheck::attachTo(sinkBin);
    keepToTheSystemClock(pipeline.get(), sinkBin);
    GstObjectPtr<GstBus> bus(gst_element_get_bus(pipeline.get()));
    return Output{std::move(pipeline), std::move(bus), feed, volume, sinkBin};
}
