#include "playback/sinkdrain.h"

#include <gst/audio/audio.h>
#include <gst/gst.h>

#include <algorithm>
#include <optional>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// How often the sink's clock is read while its last sound plays.
constexpr std::chrono::milliseconds kLookEvery{4};

// The audio sinks inside the bin, or the bin itself when it is one.
std::vector<GstObjectPtr<GstAudioBaseSink>> audioSinksIn(GstElement *sinkBin)
{
    std::vector<GstObjectPtr<GstAudioBaseSink>> sinks;
    if (GST_IS_AUDIO_BASE_SINK(sinkBin)) {
        sinks.emplace_back(GST_AUDIO_BASE_SINK(gst_object_ref(sinkBin)));
        return sinks;
    }
    if (!GST_IS_BIN(sinkBin))
        return sinks;
    const GstIteratorPtr elements(gst_bin_iterate_recurse(GST_BIN(sinkBin)));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(elements.get(), &item) == GST_ITERATOR_OK) {
        GObject *element = G_OBJECT(g_value_get_object(&item));
        if (GST_IS_AUDIO_BASE_SINK(element))
            sinks.emplace_back(GST_AUDIO_BASE_SINK(gst_object_ref(element)));
        g_value_reset(&item);
    }
    g_value_unset(&item);
    return sinks;
}

// What the sink's device has played and where the last sample it was given
// ends, both counted as the sink counts its samples; empty when the sink
// cannot tell.
struct Playback {
    GstClockTime played = 0;
    GstClockTime given = 0;
};

// What the sink's device has played, with nothing counted as given.
std::optional<Playback> playedBy(GstAudioBaseSink *sink)
{
    GST_OBJECT_LOCK(sink);
    GstClock *const clock =
        sink->provided_clock ? GST_CLOCK(gst_object_ref(sink->provided_clock)) : nullptr;
    GST_OBJECT_UNLOCK(sink);
    const GstObjectPtr<GstClock> owned(clock);
    if (!clock || !GST_IS_AUDIO_CLOCK(clock))
        return std::nullopt;
    const GstClockTime played = gst_audio_clock_get_time(GST_AUDIO_CLOCK(clock));
    if (!GST_CLOCK_TIME_IS_VALID(played))
        return std::nullopt;
    return Playback{played, 0};
}

// The rate the sink plays at, from the format it took; 0 before it took one.
gint rateOf(GstAudioBaseSink *sink)
{
    const GstCapsPtr caps(gst_pad_get_current_caps(GST_BASE_SINK_PAD(sink)));
    GstAudioInfo info;
    return caps && gst_audio_info_from_caps(&info, caps.get()) ? GST_AUDIO_INFO_RATE(&info) : 0;
}

std::optional<Playback> playbackOf(GstAudioBaseSink *sink)
{
    const gint rate = rateOf(sink);
    GST_OBJECT_LOCK(sink);
    GstClock *const clock =
        sink->provided_clock ? GST_CLOCK(gst_object_ref(sink->provided_clock)) : nullptr;
    const guint64 end = sink->next_sample;
    GST_OBJECT_UNLOCK(sink);
    const GstObjectPtr<GstClock> owned(clock);
    if (!clock || !GST_IS_AUDIO_CLOCK(clock) || rate <= 0 || end == guint64(-1))
        return std::nullopt;
    const GstClockTime played = gst_audio_clock_get_time(GST_AUDIO_CLOCK(clock));
    if (!GST_CLOCK_TIME_IS_VALID(played))
        return std::nullopt;
    return Playback{played, gst_util_uint64_scale_int(end, GST_SECOND, rate)};
}

// How much of what the sink was given its device has still to play; zero
// when it cannot tell.
std::chrono::nanoseconds stillToPlay(GstAudioBaseSink *sink)
{
    const std::optional<Playback> playback = playbackOf(sink);
    if (!playback || playback->given <= playback->played)
        return {};
    return std::chrono::nanoseconds(playback->given - playback->played);
}

} // namespace

bool SinkDrain::waitUntilPlayed(GstElement *sinkBin, const std::atomic<bool> &cancelled,
                                std::chrono::milliseconds bound)
{
    const Clock::time_point deadline = Clock::now() + bound;
    for (const GstObjectPtr<GstAudioBaseSink> &sink : audioSinksIn(sinkBin)) {
        for (;;) {
            if (cancelled)
                return false;
            const std::chrono::nanoseconds left = stillToPlay(sink.get());
            if (left <= std::chrono::nanoseconds::zero())
                break;
            const Clock::time_point now = Clock::now();
            if (now >= deadline)
                return false;
            std::this_thread::sleep_for(
                std::min<Clock::duration>({left, kLookEvery, deadline - now}));
        }
    }
    return !cancelled;
}

bool SinkDrain::clockRanAhead(GstElement *sinkBin, std::chrono::milliseconds tolerance,
                              bool flushedSinceStart)
{
    for (const GstObjectPtr<GstAudioBaseSink> &sink : audioSinksIn(sinkBin)) {
        std::optional<Playback> playback = playbackOf(sink.get());
        // A sink still writing its first block (the server takes none while
        // its sink sleeps) has counted nothing given yet; after a flush that
        // says nothing of what it was given before.
        if (!playback && !flushedSinceStart)
            playback = playedBy(sink.get());
        if (playback && playback->played > playback->given &&
            std::chrono::nanoseconds(playback->played - playback->given) > tolerance)
            return true;
    }
    return false;
}
