#include "core/apperror.h"
#include "core/boundedworker.h"
#include "core/timeleft.h"
#include "playback/devicetexts.h"
#include "playback/gstmediadeviceimpl.h"
#include "playback/localmediafile.h"
#include "playback/outputformat.h"
#include "playback/sinkdrain.h"

#include <gst/gst.h>

#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

// The longest the end of a stream is waited for: the server's buffer and a
// sink's own (a null sink asleep in a long block holds up to 2 s).
constexpr std::chrono::milliseconds kDrainBound{2500};

constexpr char kOutputDrained[] = "ostrel-output-drained";

// How far a sink's clock may stand ahead of what it gave the server.
constexpr std::chrono::milliseconds kClockAheadTolerance{200};

} // namespace

// The output is built in NULL in the open media's format, fed from the
// media's current point, at the volume set last.
void GstMediaDevice::Impl::createOutput()
{
    buildOutputPipeline(OutputFormat::decodedBy(decoded));
    feedOutput();
}

void GstMediaDevice::Impl::buildOutputPipeline(GstCapsPtr format)
{
    if (const int abandoned = GstMediaDevice::abandonedPipelines();
        abandoned >= GstMediaDevice::maxAbandoned)
        throw EMCIDeviceError(
            DeviceTexts::playFailure(openedFile, DeviceTexts::tooManyAbandoned(abandoned)));
    PipelineBuilder::Output built = builder.buildOutput(format.get());
    outputFormat = std::move(format);
    outputBus.reset(std::move(built.bus));
    outputFeed = built.feed;
    outputLevel = built.volume;
    outputSink = built.sinkBin;
    g_object_set(outputLevel, "volume", openingVolume / 1000.0, nullptr);
    outputWorker = std::make_unique<BoundedWorker>();
    output = std::move(built.pipeline);
    outputPlaying = false;
    outputFlushed = false;
    outputSpoiled = false;
    outputReadied = false;
    outputReadyFailed = false;
    outputFromReady = false;
}

void GstMediaDevice::Impl::feedOutput()
{
    bridge.connectOutput(outputFeed);
    spanStart = 0;
    spanMediaStart = lastPosition;
}

// Nothing plays, and an entry may start soon: the output is made and
// connects to the sound server on its worker, so that play() only has to
// open its stream. No stream is made on the server before play(): an idle
// one would keep the server's sink from suspending.
void GstMediaDevice::Impl::readyOutput()
{
    if (output || mode == Mode::Playing || mode == Mode::Paused || !builder.buildsOutputAtOnce())
        return;
    try {
        buildOutputPipeline(GstCapsPtr());
    } catch (const EMCIDeviceError &) {
        return; // play() says what is wrong
    }
    outputReadied = true;
    outputWorker->post(
        [pipeline = output] { gst_element_set_state(pipeline.get(), GST_STATE_READY); });
}

bool GstMediaDevice::Impl::takeReadiedOutput()
{
    outputBus.pump();
    if (outputReadyFailed) {
        dropOutput();
        return false;
    }
    GstCapsPtr format = OutputFormat::decodedBy(decoded);
    g_object_set(outputFeed, "caps", format.get(), nullptr);
    outputFormat = std::move(format);
    outputReadied = false;
    outputFromReady = true;
    feedOutput();
    return true;
}

// The output goes to NULL on its worker's thread, which closes its stream
// to the sound server; nobody waits for that.
void GstMediaDevice::Impl::dropOutput()
{
    letOutputGo();
}

// As dropOutput(); the worker that takes the output to NULL is returned.
std::unique_ptr<BoundedWorker> GstMediaDevice::Impl::letOutputGo()
{
    dropRetiredOutput();
    if (!output)
        return {};
    stopDraining();
    bridge.disconnectOutput();
    auto letGo = std::make_shared<LetGo>();
    letGo->pipeline = std::move(output);
    takeToNullOn(*outputWorker, std::move(letGo));
    std::unique_ptr<BoundedWorker> worker = std::move(outputWorker);
    forgetOutput();
    return worker;
}

// Makes the output if there is none and starts it playing. A new output
// connects to the sound server and starts on its worker, and nobody waits for
// that: a server that takes connections but does not answer (stopped, or
// swamped) would otherwise hold the window. A sink that cannot start (no
// server, no descriptors left) or does not answer within the open's bound is
// told later, by takeOutputStartFailure(); later failures are the stream's.
void GstMediaDevice::Impl::startOutput()
{
    stopDraining();
    if (outputSpoiled) {
        // The sound server's plugin shares one connection among its sinks
        // while any holds it: the failed output must have let go of the dead
        // one before a new output connects. While it has not, Play fails;
        // the next one waits for it again.
        Change closed = Change::Failure;
        if (!requestOutputState(Target::Null, Clock::now() + bounds.command, closed))
            throw EMCIDeviceError(
                DeviceTexts::playFailure(openedFile, DeviceTexts::notAnswering(bounds.command)));
        dropOutput();
    }
    if (output && !outputReadied) {
        // It plays already, is paused or still starting: its worker may still
        // be flushing it for this media (ALSA's sink can take most of a
        // second to), and nothing here waits for that.
        outputWorker->post(
            [pipeline = output] { gst_element_set_state(pipeline.get(), GST_STATE_PLAYING); });
        return;
    }
    if (!output || !outputReadied || !takeReadiedOutput())
        createOutput();
    beginOutputStart();
}

namespace {

// Posted on the output's bus by its worker once the sink has answered the
// request to play, with the answer (a GstStateChangeReturn) as "answer".
constexpr char kStartAnswered[] = "ostrel-output-start-answered";

} // namespace

void GstMediaDevice::Impl::beginOutputStart()
{
    outputStarting = true;
    outputStartAnswerCame = false;
    outputStartError.clear();
    outputStartFailure.clear();
    outputStartDeadline = Clock::now() + bounds.open;
    outputStartBound.start(bounds.open);
    outputWorker->post([pipeline = output, fault = faults.beforeStateChange] {
        if (fault)
            fault();
        const GstStateChangeReturn answer =
            gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);
        const GstObjectPtr<GstBus> bus(gst_element_get_bus(pipeline.get()));
        gst_bus_post(bus.get(), gst_message_new_application(
                                    GST_OBJECT_CAST(pipeline.get()),
                                    gst_structure_new(kStartAnswered, "answer", G_TYPE_INT,
                                                      int(answer), nullptr)));
    });
}

bool GstMediaDevice::Impl::isOutputStartAnswer(GstMessage *message)
{
    return gst_message_has_name(message, kStartAnswered);
}

// The sink's error, when it failed, came on the bus before the answer.
void GstMediaDevice::Impl::outputStartAnswered(GstMessage *message)
{
    gint answer = GST_STATE_CHANGE_FAILURE;
    gst_structure_get_int(gst_message_get_structure(message), "answer", &answer);
    const Change result = changeOf(answer);
    if (!outputStarting)
        return;
    outputStartAnswerCame = true;
    if (result == Change::Failure)
        outputStartFailed();
    else if (mode == Mode::Paused)
        endOutputStart(); // it is not asked to play
}

// An output got ready ahead is made again once, as its connection may be
// the one that failed; any other says why it failed.
void GstMediaDevice::Impl::outputStartFailed()
{
    if (outputFromReady) {
        startAfreshAfterStaleOutput();
        return;
    }
    failOutputStart(DeviceTexts::soundOutputFailure(
        outputStartError.isEmpty() ? DeviceTexts::startFailed() : outputStartError));
}

// The new output's changes run on the old one's worker, after it has let go
// of the connection (the sound server's plugin would share it otherwise),
// and the decoder goes back to where the output began, as the old one took
// some of the sound with it.
void GstMediaDevice::Impl::startAfreshAfterStaleOutput()
{
    const int32_t from = spanMediaStart;
    std::unique_ptr<BoundedWorker> worker = letOutputGo();
    // Paused meanwhile: the next play() makes the output.
    if (mode != Mode::Playing)
        return;
    try {
        seekDecoder(from);
        changeState(Target::Playing);
        createOutput();
    } catch (const EMCIDeviceError &error) {
        outputStartFailure = error.text();
        if (mode == Mode::Playing || mode == Mode::Paused) {
            mode = Mode::Stopped;
            refeed = !streamFailed;
        }
        return;
    }
    outputWorker = std::move(worker);
    beginOutputStart();
}

// The output is let go (its worker takes it to NULL once the stuck change
// returns), and the media stays where it was: the next play() feeds a new
// output from there.
void GstMediaDevice::Impl::failOutputStart(const QString &reason)
{
    outputStartFailure = DeviceTexts::playFailure(openedFile, reason);
    dropOutput();
    if (mode == Mode::Playing || mode == Mode::Paused) {
        mode = Mode::Stopped;
        refeed = !streamFailed;
    }
}

void GstMediaDevice::Impl::endOutputStart()
{
    outputStarting = false;
    outputStartAnswerCame = false;
    outputStartError.clear();
    outputStartBound.stop();
}

void GstMediaDevice::Impl::outputStartTimedOut()
{
    if (!outputStarting)
        return;
    failOutputStart(DeviceTexts::notAnswering(bounds.open));
    if (newsListener)
        newsListener();
}

QString GstMediaDevice::Impl::takeOutputStartFailure()
{
    if (output)
        outputBus.pump();
    if (outputStarting && Clock::now() >= outputStartDeadline)
        failOutputStart(DeviceTexts::notAnswering(bounds.open));
    return std::exchange(outputStartFailure, QString());
}

// The change runs on the output's worker and nobody waits for it: a sound
// server that does not answer (stopped, or swamped) would otherwise hold the
// window. What comes after it on the worker waits its turn, and what the
// server says at last comes on the output's bus.
void GstMediaDevice::Impl::changeOutputState(Target target)
{
    if (!output || outputReadied)
        return;
    stopDraining();
    const GstState state = target == Target::Null     ? GST_STATE_NULL
                           : target == Target::Paused ? GST_STATE_PAUSED
                                                      : GST_STATE_PLAYING;
    outputWorker->post([pipeline = output, state, fault = faults.beforeStateChange] {
        if (fault)
            fault();
        gst_element_set_state(pipeline.get(), state);
    });
}

namespace {

// Empties the output of what it was fed, sink included, and starts its time
// again at 0. The appsrc is taken down and up again on the way, as a flush
// alone leaves it at the end of its stream once it has sent one.
void flushOutput(GstElement *feed, GstElement *level)
{
    const GstObjectPtr<GstPad> pad(gst_element_get_static_pad(level, "sink"));
    gst_pad_send_event(pad.get(), gst_event_new_flush_start());
    gst_element_set_state(feed, GST_STATE_READY);
    gst_pad_send_event(pad.get(), gst_event_new_flush_stop(TRUE));
    gst_element_sync_state_with_parent(feed);
}

} // namespace

// The output is fed no more and emptied on its worker, but its stream stays
// open until the next output plays (handleOutput) or the device lets go.
void GstMediaDevice::Impl::retireOutput()
{
    if (!output)
        return;
    stopDraining();
    dropRetiredOutput();
    bridge.disconnectOutput();
    outputWorker->post(
        [feed = outputFeed, level = outputLevel, pipeline = output] { flushOutput(feed, level); });
    retiredOutput = std::move(output);
    retiredWorker = std::move(outputWorker);
    forgetOutput();
}

// What belonged to the output that was just let go or retired.
void GstMediaDevice::Impl::forgetOutput()
{
    outputBus.reset();
    outputFeed = outputLevel = outputSink = nullptr;
    outputFormat.reset();
    outputPlaying = false;
    outputFlushed = false;
    outputSpoiled = false;
    outputReadied = false;
    outputReadyFailed = false;
    outputFromReady = false;
    endOutputStart();
}

void GstMediaDevice::Impl::dropRetiredOutput()
{
    if (!retiredOutput)
        return;
    auto letGo = std::make_shared<LetGo>();
    letGo->pipeline = std::move(retiredOutput);
    takeToNullOn(*retiredWorker, std::move(letGo));
    retiredWorker.reset();
}

// What the output still holds belongs to another media or another point:
// it is flushed on the output's worker, after which the bridge feeds it
// again from the decoder, at the volume set last. From then on the output's
// time counts from mediaMs.
void GstMediaDevice::Impl::restartOutput(int32_t mediaMs)
{
    spanStart = 0;
    spanMediaStart = mediaMs;
    if (!output || outputReadied)
        return;
    // A stream whose server clock ran ahead of its sound would play what
    // follows the flush that late: it is replaced, as for another format,
    // and play() opens one that starts where the server plays.
    if (SinkDrain::clockRanAhead(outputSink, kClockAheadTolerance, outputFlushed)) {
        retireOutput();
        return;
    }
    outputFlushed = outputFlushed || outputPlaying;
    stopDraining();
    bridge.hold();
    // A sink that has not yet begun to play (a null sink, asleep for the 2 s
    // it was last asked for) went on waiting for up to 1.3 s when flushed
    // while the playbin let go just before was still on its way to NULL:
    // the flush waits for that, briefly, on the output's worker.
    outputWorker->post([pipeline = output, feed = outputFeed, level = outputLevel,
                        volume = openingVolume / 1000.0, restart = bridge.restartJob(),
                        former = formerTeardown] {
        if (former.valid())
            former.wait_for(std::chrono::milliseconds(50));
        flushOutput(feed, level);
        g_object_set(level, "volume", volume, nullptr);
        restart();
    });
}

// The decoder took the opened media's own rate and channels; it keeps them
// from now on, so that a file queued behind it is converted to them. An
// output in another format is retired: play() opens one in this format.
void GstMediaDevice::Impl::followOpenedFormat()
{
    const GstCapsPtr format = OutputFormat::decodedBy(decoded);
    OutputFormat::holdTo(decodedFormat, format.get());
    if (output && !outputReadied && !OutputFormat::same(outputFormat.get(), format.get()))
        retireOutput();
}

QString GstMediaDevice::takeStartFailure()
{
    return m_impl->takeOutputStartFailure();
}

bool GstMediaDevice::Impl::requestOutputState(Target target, Deadline deadline, Change &result)
{
    stopDraining();
    return requestStateOf(output.get(), *outputWorker, faults.beforeStateChange, target, deadline,
                          result);
}

// The sink has rendered the end of the stream, and the server still holds
// its last sound: the output's worker waits for that to be played before it
// corks the stream, and tells the device on the output's bus. Any later
// command for the output stops the wait at once (stopDraining).
void GstMediaDevice::Impl::drainOutput()
{
    stopDraining();
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    drainCancelled = cancelled;
    outputWorker->post([pipeline = output, sinkBin = outputSink, cancelled, number = ++drains] {
        SinkDrain::waitUntilPlayed(sinkBin, *cancelled, kDrainBound);
        if (*cancelled)
            return;
        // Nothing more comes until the next open or seek.
        gst_element_set_state(pipeline.get(), GST_STATE_PAUSED);
        gst_element_post_message(
            pipeline.get(),
            gst_message_new_application(GST_OBJECT(pipeline.get()),
                                        gst_structure_new(kOutputDrained, "number", G_TYPE_UINT64,
                                                          guint64(number), nullptr)));
    });
}

void GstMediaDevice::Impl::stopDraining()
{
    if (drainCancelled)
        *drainCancelled = true;
    drainCancelled.reset();
}

// The output's stream has been played to its end: the media has ended,
// unless a command for the output came since the wait began.
void GstMediaDevice::Impl::endOutput(GstMessage *drained)
{
    const GstStructure *const news = gst_message_get_structure(drained);
    guint64 number = 0;
    if (!drainCancelled || !gst_structure_get_uint64(news, "number", &number) || number != drains)
        return;
    drainCancelled.reset();
    ended = true;
    if (decoderFailed && !streamFailed)
        failStream(decoderError);
}

bool GstMediaDevice::Impl::isDrained(GstMessage *message)
{
    return gst_message_has_name(message, kOutputDrained);
}
