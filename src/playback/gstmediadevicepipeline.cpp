#include "core/apperror.h"
#include "core/boundedworker.h"
#include "core/timeleft.h"
#include "playback/devicetexts.h"
#include "playback/gstmediadeviceimpl.h"
#include "playback/localmediafile.h"
#include "playback/prerollfacts.h"
#include "playback/tracktagreader.h"

#include <gst/gst.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <limits>

namespace {

using Clock = std::chrono::steady_clock;
using Deadline = Clock::time_point;

int32_t toMilliseconds(gint64 ns)
{
    if (ns <= 0)
        return 0;
    return int32_t(std::min<gint64>(ns / gint64(GST_MSECOND), std::numeric_limits<int32_t>::max()));
}

void decoderAdded(GstBin * /*bin*/, GstElement *element, gpointer data)
{
    const GstElementFactory *factory = gst_element_get_factory(element);
    if (factory && g_strcmp0(GST_OBJECT_NAME(factory), "uridecodebin") == 0)
        (*static_cast<const std::function<void()> *>(data))();
}

// For tests: `fault` runs whenever playbin adds a file's decoder, for as
// long as playbin lives.
void callWhenDecoderAdded(GstElement *playbin, const std::function<void()> &fault)
{
    g_signal_connect_data(
        playbin, "element-added", G_CALLBACK(&decoderAdded), new std::function<void()>(fault),
        [](gpointer data, GClosure *) { delete static_cast<std::function<void()> *>(data); },
        GConnectFlags(0));
}

// Pipelines being let go, process-wide: each is held by the job of its
// worker that takes it to NULL, which holds one of these too.
std::atomic<int> g_abandoned{0};

} // namespace

GstMediaDevice::Impl::LetGo::LetGo()
{
    ++g_abandoned;
}

// The pipeline and its file are released before the count goes down.
GstMediaDevice::Impl::LetGo::~LetGo()
{
    pipeline.reset();
    file.reset();
    queuedFile.reset();
    formerFile.reset();
    --g_abandoned;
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

// gst_element_set_state can block for as long as an element pleases (a sink
// that keeps retrying, a streaming thread that does not stop), so it runs on
// the worker. False when it has not returned by the deadline.
bool GstMediaDevice::Impl::requestState(Target target, Deadline deadline, Change &result)
{
    return requestStateOf(playbin.get(), *worker, faults.beforeStateChange, target, deadline,
                          result);
}

bool GstMediaDevice::Impl::requestStateOf(GstElement *element, BoundedWorker &worker,
                                          const std::function<void()> &fault, Target target,
                                          Deadline deadline, Change &result)
{
    const GstState state = target == Target::Null     ? GST_STATE_NULL
                           : target == Target::Paused ? GST_STATE_PAUSED
                                                      : GST_STATE_PLAYING;
    const auto answer = std::make_shared<GstStateChangeReturn>(GST_STATE_CHANGE_FAILURE);
    if (!worker.run(
            [element, state, answer, fault] {
                if (fault)
                    fault();
                *answer = gst_element_set_state(element, state);
            },
            TimeLeft(deadline)))
        return false;
    result = changeOf(*answer);
    return true;
}

GstMediaDevice::Impl::Change GstMediaDevice::Impl::changeOf(int answer)
{
    switch (answer) {
    case GST_STATE_CHANGE_SUCCESS:
        return Change::Success;
    case GST_STATE_CHANGE_ASYNC:
        return Change::Async;
    case GST_STATE_CHANGE_NO_PREROLL:
        return Change::NoPreroll;
    default:
        return Change::Failure;
    }
}

// A flushing seek waits for the streaming threads, so it is bounded the same way.
bool GstMediaDevice::Impl::requestSeek(int32_t ms, Deadline deadline, bool &accepted)
{
    const auto answer = std::make_shared<bool>(false);
    GstElement *const element = playbin.get();
    if (!worker->run(
            [element, ms, answer] {
                *answer = gst_element_seek_simple(
                    element, GST_FORMAT_TIME,
                    GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                    gint64(ms) * gint64(GST_MSECOND));
            },
            TimeLeft(deadline)))
        return false;
    accepted = *answer;
    return true;
}

int32_t GstMediaDevice::Impl::readLength() const
{
    gint64 ns = 0;
    if (gst_element_query_duration(playbin.get(), GST_FORMAT_TIME, &ns) && ns > 0)
        return toMilliseconds(ns);
    if (const int64_t demuxed = PrerollFacts::demuxerDuration(playbin.get()); demuxed > 0)
        return toMilliseconds(demuxed);

    // An mp3 without a Xing/Info header states no duration; its parser
    // estimates one only after frames have played. Estimate it the same way
    // now: bytes of audio (tags excluded, as the demuxer answers) at the
    // stream's bit rate.
    gint64 bytes = 0;
    if (!gst_element_query_duration(playbin.get(), GST_FORMAT_BYTES, &bytes) || bytes <= 0)
        return 0;
    const unsigned bitrate = TrackTagReader::bitrateOf(playbin.get());
    if (bitrate == 0)
        return 0;
    return toMilliseconds(gint64(gst_util_uint64_scale(guint64(bytes), 8 * GST_SECOND, bitrate)));
}

// The output's position counts the sound fed to it since its last restart,
// as much as has been heard.
std::optional<int32_t> GstMediaDevice::Impl::queryPosition() const
{
    if (!output || !bridge.outputStarted())
        return std::nullopt;
    gint64 ns = -1;
    if (!gst_element_query_position(output.get(), GST_FORMAT_TIME, &ns) || ns < 0)
        return std::nullopt;
    return spanMediaStart + toMilliseconds(std::max<gint64>(0, ns - gint64(spanStart)));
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

void GstMediaDevice::Impl::createPipeline()
{
    if (const int abandoned = g_abandoned; abandoned >= GstMediaDevice::maxAbandoned)
        throw EMCIDeviceError(
            DeviceTexts::openFailure(fileName, DeviceTexts::tooManyAbandoned(abandoned)));
    if (faults.beforeBuild)
        faults.beforeBuild();
    PipelineBuilder::Pipeline built = builder.build();
    queued.connectTo(built.playbin.get());
    if (faults.whileDecoderAdded)
        callWhenDecoderAdded(built.playbin.get(), faults.whileDecoderAdded);
    install(std::move(built), std::make_unique<BoundedWorker>());
}

// The built playbin, whose next-file handler is connected, becomes the
// device's, with the worker that runs its state changes.
void GstMediaDevice::Impl::install(PipelineBuilder::Pipeline built,
                                   std::unique_ptr<BoundedWorker> itsWorker)
{
    bus.reset(std::move(built.bus));
    audioSink = built.audioSink;
    decoded = built.decoded;
    decodedFormat = built.format;
    leveller = built.leveller;
    worker = std::move(itsWorker);
    playbin = std::move(built.playbin);
    bridge.connectDecoder(decoded);
}

// A new pipeline for the open media in place of one that cannot go on; when
// none can be built, the device is closed and the next open() tries again.
void GstMediaDevice::Impl::rebuildPipeline()
{
    dropPipeline();
    try {
        createPipeline();
    } catch (...) {
        mediaFile.reset();
        forgetMedia();
        throw;
    }
}

// Hands the pipeline to the worker's thread, which takes it to NULL and
// releases it, and lets the worker go.
void GstMediaDevice::Impl::dropPipeline()
{
    queued.disconnectFrom(playbin.get());
    bridge.disconnectDecoder();
    auto letGo = std::make_shared<LetGo>();
    letGo->pipeline = std::move(playbin);
    letGo->file = mediaFile;
    keepQueuedFileOpen();
    letGo->queuedFile = std::move(queuedLeftover);
    letGo->formerFile = std::move(formerMediaFile);
    formerTeardown = takeToNullOn(*worker, std::move(letGo));
    worker.reset();
    bus.reset();
    audioSink = nullptr;
    decoded = nullptr;
    decodedFormat = nullptr;
    leveller = nullptr;
    spoiled = false;
}

// The worker's thread takes the pipeline to NULL and then lets go of it and
// of the files it may read.
std::shared_future<void> GstMediaDevice::Impl::takeToNullOn(BoundedWorker &on,
                                                            std::shared_ptr<LetGo> letGo) const
{
    auto done = std::make_shared<std::promise<void>>();
    std::shared_future<void> teardown = done->get_future().share();
    on.post([letGo = std::move(letGo), fault = faults.beforeTeardown, done] {
        if (fault)
            fault();
        gst_element_set_state(letGo->pipeline.get(), GST_STATE_NULL);
        done->set_value();
    });
    return teardown;
}

int GstMediaDevice::abandonedPipelines()
{
    return g_abandoned;
}
