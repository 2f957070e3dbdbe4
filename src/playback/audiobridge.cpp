#include "playback/audiobridge.h"

#include "playback/outputformat.h"

#include <gst/gst.h>

#include <atomic>
#include <limits>
#include <mutex>
#include <utility>

namespace {

// How much sound waits in the output's queue (about 330 ms). The output asks
// for more once half of it is gone, so the decoder works in bursts of some
// 170 ms and sleeps between them, rather than waking for every block the
// output takes. The queue lies before the output's volume, so what it holds
// does not delay a volume change, and a flush (a pick, a seek) empties it.
constexpr guint64 kQueuedPerSecond = 3;
// The decoder's blocks are gathered into blocks of about 50 ms for the
// output: a thread of the output wakes for each block it is given. The
// volume is applied to a block as it leaves the queue, so a volume change is
// heard after the block the sink is writing and the server's buffer.
constexpr guint64 kChunksPerSecond = 20;
constexpr uint64_t kNone = std::numeric_limits<uint64_t>::max();

} // namespace

struct AudioBridge::State {
    std::mutex mutex;
    GstElement *appsink = nullptr;
    GstElement *appsrc = nullptr;
    gulong sampleHandler = 0;
    gulong eosHandler = 0;
    gulong needHandler = 0;
    gulong probe = 0;
    std::atomic<bool> holding{false};
    // Counts the holds: a restart asked for before the last hold leaves the
    // bridge holding, for the restart that hold asks for.
    uint64_t holds = 0;
    // Frames fed since the restart, the gathered block included.
    guint64 frames = 0;
    // Sound gathered and not yet given to the output; its first frame is
    // frame `frames - chunkFrames`.
    GstBuffer *chunk = nullptr;
    guint64 chunkFrames = 0;
    // The decoder began another stream after sound of the first was fed.
    bool streamStartPending = false;
    bool decoderEnded = false;
    // The decoder gives nothing more, whether or not its appsink saw an end.
    bool feedEnded = false;
    bool endFed = false;
    // Output time of the first sample of a stream begun later, until it
    // leaves for the sink; then `begunAt` holds it until taken.
    std::atomic<uint64_t> beginAt{kNone};
    std::atomic<uint64_t> begunAt{kNone};
    std::atomic<bool> started{false};
    // The open output's format, which everything the decoder hands over is in.
    OutputFormat::Framing framing{44100, 8};

    ~State() { dropChunk(); }

    guint64 queuedBytesWanted() const
    {
        return framing.rate * framing.bytesPerFrame / kQueuedPerSecond;
    }
    guint64 chunkBytes() const { return framing.rate * framing.bytesPerFrame / kChunksPerSecond; }
    GstClockTime framesToTime(guint64 count) const
    {
        return gst_util_uint64_scale(count, GST_SECOND, framing.rate);
    }

    void pump();
    void restart(uint64_t hold);
    void startStamps();
    void feed(GstSample *sample);
    void pushChunk();
    void dropChunk();
    void take(GstEvent *event);
    guint64 queuedBytes() const;
};

guint64 AudioBridge::State::queuedBytes() const
{
    guint64 bytes = 0;
    g_object_get(appsrc, "current-level-bytes", &bytes, nullptr);
    return bytes;
}

// Moves what the decoder holds to the output until its queue is full. Runs
// on whichever streaming thread has news: a new sample, the decoder's end,
// or the output asking for more.
void AudioBridge::State::pump()
{
    const std::lock_guard lock(mutex);
    if (!appsink || !appsrc || holding)
        return;
    while (queuedBytes() < queuedBytesWanted()) {
        GstMiniObject *object = nullptr;
        g_signal_emit_by_name(appsink, "try-pull-object", GstClockTime(0), &object);
        if (!object)
            break;
        if (GST_IS_SAMPLE(object))
            feed(GST_SAMPLE_CAST(object));
        else if (GST_IS_EVENT(object))
            take(GST_EVENT_CAST(object));
        gst_mini_object_unref(object);
    }
    // Nothing more waits in the decoder for now: what is gathered goes on
    // when the output is about to run short of sound.
    if (queuedBytes() < chunkBytes())
        pushChunk();
    gboolean drained = FALSE;
    g_object_get(appsink, "eos", &drained, nullptr);
    const bool empty = queuedBytes() < queuedBytesWanted(); // the loop above took all there was
    if (((decoderEnded && drained) || (feedEnded && empty)) && !endFed) {
        endFed = true;
        pushChunk();
        GstFlowReturn result = GST_FLOW_OK;
        g_signal_emit_by_name(appsrc, "end-of-stream", &result);
    }
}

void AudioBridge::State::feed(GstSample *sample)
{
    GstBuffer *decoded = gst_sample_get_buffer(sample);
    if (!decoded)
        return;
    const guint64 count = gst_buffer_get_size(decoded) / framing.bytesPerFrame;
    if (count == 0)
        return;
    // A stream that begins here begins a block of its own, so that the
    // moment its first sample leaves for the sink is seen.
    if (streamStartPending) {
        streamStartPending = false;
        pushChunk();
        beginAt = framesToTime(frames);
    }
    if (!chunk)
        chunk = gst_buffer_new();
    // The same memory, without the decoder's times and metadata.
    gst_buffer_copy_into(chunk, decoded, GST_BUFFER_COPY_MEMORY, 0, count * framing.bytesPerFrame);
    chunkFrames += count;
    frames += count;
    if (chunkFrames * framing.bytesPerFrame >= chunkBytes())
        pushChunk();
}

void AudioBridge::State::pushChunk()
{
    if (!chunk)
        return;
    const guint64 first = frames - chunkFrames;
    GST_BUFFER_PTS(chunk) = framesToTime(first);
    GST_BUFFER_DURATION(chunk) = framesToTime(frames) - framesToTime(first);
    GstFlowReturn result = GST_FLOW_OK;
    g_signal_emit_by_name(appsrc, "push-buffer", chunk, &result);
    dropChunk();
}

void AudioBridge::State::dropChunk()
{
    if (chunk)
        gst_buffer_unref(chunk);
    chunk = nullptr;
    chunkFrames = 0;
}

void AudioBridge::State::take(GstEvent *event)
{
    switch (GST_EVENT_TYPE(event)) {
    case GST_EVENT_STREAM_START:
        // The first stream is the media that was opened or sought; one that
        // starts after its sound is a file queued behind it.
        if (frames > 0)
            streamStartPending = true;
        break;
    case GST_EVENT_TAG:
        // The sound server names the stream after the media's tags; appsrc
        // sends them on ahead of the sound it holds.
        gst_element_send_event(appsrc, gst_event_ref(event));
        break;
    default:
        break;
    }
}

namespace {

GstFlowReturn onNewSample(GstElement *, gpointer data)
{
    static_cast<AudioBridge::State *>(data)->pump();
    return GST_FLOW_OK;
}

void onDecoderEnd(GstElement *, gpointer data)
{
    auto *state = static_cast<AudioBridge::State *>(data);
    {
        const std::lock_guard lock(state->mutex);
        state->decoderEnded = true;
    }
    state->pump();
}

void onNeedData(GstElement *, guint, gpointer data)
{
    static_cast<AudioBridge::State *>(data)->pump();
}

// On the output's streaming thread, as each buffer leaves its queue for the sink.
GstPadProbeReturn noticeLeaving(GstPad *pad, GstPadProbeInfo *info, gpointer data)
{
    auto *state = static_cast<AudioBridge::State *>(data);
    GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!buffer)
        return GST_PAD_PROBE_OK;
    // What leaves while the bridge holds was fed before the output's flush.
    if (state->holding)
        return GST_PAD_PROBE_OK;
    state->started = true;
    uint64_t at = state->beginAt;
    if (at == kNone || GST_BUFFER_PTS(buffer) < at ||
        !state->beginAt.compare_exchange_strong(at, kNone))
        return GST_PAD_PROBE_OK;
    state->begunAt = at;
    GstElement *appsrc = GST_ELEMENT(GST_PAD_PARENT(pad));
    gst_element_post_message(
        appsrc, gst_message_new_application(GST_OBJECT(appsrc),
                                            gst_structure_new_empty(AudioBridge::kStreamBegun)));
    return GST_PAD_PROBE_OK;
}

// Each connection holds the state, so that a streaming thread still inside
// a handler when the bridge goes finds it alive.
gpointer holdState(const std::shared_ptr<AudioBridge::State> &state)
{
    return new std::shared_ptr<AudioBridge::State>(state);
}

void releaseState(gpointer data, GClosure *)
{
    delete static_cast<std::shared_ptr<AudioBridge::State> *>(data);
}

void releaseProbeState(gpointer data)
{
    delete static_cast<std::shared_ptr<AudioBridge::State> *>(data);
}

AudioBridge::State *stateOf(gpointer data)
{
    return static_cast<std::shared_ptr<AudioBridge::State> *>(data)->get();
}

} // namespace

AudioBridge::AudioBridge() : m_state(std::make_shared<State>()) {}

AudioBridge::~AudioBridge()
{
    disconnectDecoder();
    disconnectOutput();
}

void AudioBridge::connectDecoder(GstElement *appsink)
{
    disconnectDecoder();
    State &s = *m_state;
    const std::lock_guard lock(s.mutex);
    s.appsink = GST_ELEMENT(gst_object_ref(appsink));
    s.decoderEnded = false;
    s.feedEnded = false;
    s.endFed = false;
    s.streamStartPending = false;
    s.sampleHandler = g_signal_connect_data(
        appsink, "new-sample",
        G_CALLBACK(+[](GstElement *e, gpointer d) { return onNewSample(e, stateOf(d)); }),
        holdState(m_state), releaseState, GConnectFlags(0));
    s.eosHandler = g_signal_connect_data(
        appsink, "eos", G_CALLBACK(+[](GstElement *e, gpointer d) { onDecoderEnd(e, stateOf(d)); }),
        holdState(m_state), releaseState, GConnectFlags(0));
}

void AudioBridge::disconnectDecoder()
{
    State &s = *m_state;
    GstElement *appsink = nullptr;
    {
        const std::lock_guard lock(s.mutex);
        appsink = std::exchange(s.appsink, nullptr);
    }
    if (!appsink)
        return;
    g_signal_handler_disconnect(appsink, s.sampleHandler);
    g_signal_handler_disconnect(appsink, s.eosHandler);
    gst_object_unref(appsink);
}

void AudioBridge::connectOutput(GstElement *appsrc)
{
    disconnectOutput();
    State &s = *m_state;
    {
        const std::lock_guard lock(s.mutex);
        s.appsrc = GST_ELEMENT(gst_object_ref(appsrc));
        GstCaps *rawCaps = nullptr;
        g_object_get(appsrc, "caps", &rawCaps, nullptr);
        const GstCapsPtr caps(rawCaps);
        if (const OutputFormat::Framing framing = OutputFormat::framingOf(caps.get());
            framing.rate > 0)
            s.framing = framing;
        s.startStamps();
    }
    g_object_set(appsrc, "max-bytes", s.queuedBytesWanted(), "min-percent", 50u, nullptr);
    s.needHandler = g_signal_connect_data(
        appsrc, "need-data",
        G_CALLBACK(+[](GstElement *e, guint n, gpointer d) { onNeedData(e, n, stateOf(d)); }),
        holdState(m_state), releaseState, GConnectFlags(0));
    const GstObjectPtr<GstPad> pad(gst_element_get_static_pad(appsrc, "src"));
    s.probe = gst_pad_add_probe(
        pad.get(), GST_PAD_PROBE_TYPE_BUFFER,
        +[](GstPad *p, GstPadProbeInfo *i, gpointer d) { return noticeLeaving(p, i, stateOf(d)); },
        holdState(m_state), releaseProbeState);
}

void AudioBridge::disconnectOutput()
{
    State &s = *m_state;
    GstElement *appsrc = nullptr;
    {
        const std::lock_guard lock(s.mutex);
        appsrc = std::exchange(s.appsrc, nullptr);
        s.dropChunk();
    }
    if (!appsrc)
        return;
    g_signal_handler_disconnect(appsrc, s.needHandler);
    const GstObjectPtr<GstPad> pad(gst_element_get_static_pad(appsrc, "src"));
    gst_pad_remove_probe(pad.get(), s.probe);
    gst_object_unref(appsrc);
}

void AudioBridge::hold()
{
    const std::lock_guard lock(m_state->mutex);
    m_state->holding = true;
    ++m_state->holds;
    m_state->started = false;
    m_state->dropChunk();
}

std::function<void()> AudioBridge::restartJob() const
{
    const std::lock_guard lock(m_state->mutex);
    return [state = m_state, hold = m_state->holds] { state->restart(hold); };
}

// Only the restart the last hold asked for lets the decoder feed again. An
// earlier one, run while a later flush is still queued, let the decoder
// feed while that flush took the appsrc down: the decoder's thread, inside
// the bridge, waited for the appsrc, whose thread waited for the bridge.
void AudioBridge::State::restart(uint64_t hold)
{
    {
        const std::lock_guard lock(mutex);
        if (hold != holds)
            return;
        startStamps();
    }
    pump();
}

// Stamps count from 0 again and nothing is held back. With the mutex held.
void AudioBridge::State::startStamps()
{
    holding = false;
    dropChunk();
    frames = 0;
    streamStartPending = false;
    endFed = false;
    beginAt = kNone;
    begunAt = kNone;
    started = false;
}

void AudioBridge::restartDecoder()
{
    const std::lock_guard lock(m_state->mutex);
    m_state->decoderEnded = false;
    m_state->feedEnded = false;
    m_state->endFed = false;
}

void AudioBridge::endFeed()
{
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->feedEnded = true;
    }
    m_state->pump();
}

std::optional<uint64_t> AudioBridge::takeStreamBegun()
{
    const uint64_t at = m_state->begunAt.exchange(kNone);
    if (at == kNone)
        return std::nullopt;
    return at;
}

bool AudioBridge::waitsForNextStream() const
{
    State &s = *m_state;
    const std::lock_guard lock(s.mutex);
    return s.appsink && s.appsrc && s.streamStartPending && !s.chunk && s.queuedBytes() == 0;
}

bool AudioBridge::outputStarted() const
{
    return m_state->started;
}
