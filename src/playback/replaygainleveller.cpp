#include "playback/replaygainleveller.h"

#include <gst/gst.h>

#include <atomic>
#include <memory>

namespace {

constexpr char kStateKey[] = "ostrel-leveller";

// Shared by the probes on the leveller's two sides, on the streaming thread
// that feeds it, and by setMode on the device's thread.
struct Leveller {
    std::atomic<ReplayGainLeveller::Mode> mode{ReplayGainLeveller::Mode::Track};
    // Stream starts seen on the way in.
    unsigned streams = 0;
    // The end of stream sent to the leveller to make it forget the tags of
    // the stream before; stopped on its way out.
    std::atomic<guint32> forgetting{GST_SEQNUM_INVALID};
};

using SharedLeveller = std::shared_ptr<Leveller>;

Leveller &levellerOf(gpointer data)
{
    return **static_cast<SharedLeveller *>(data);
}

gpointer share(const SharedLeveller &leveller)
{
    return new SharedLeveller(leveller);
}

void unshare(gpointer data)
{
    delete static_cast<SharedLeveller *>(data);
}

bool isReplayGainTag(const gchar *tag)
{
    for (const gchar *name : {GST_TAG_TRACK_GAIN, GST_TAG_TRACK_PEAK, GST_TAG_ALBUM_GAIN,
                              GST_TAG_ALBUM_PEAK, GST_TAG_REFERENCE_LEVEL})
        if (g_strcmp0(tag, name) == 0)
            return true;
    return false;
}

bool hasReplayGainTags(const GstTagList *tags)
{
    for (gint i = 0; i < gst_tag_list_n_tags(tags); ++i)
        if (isReplayGainTag(gst_tag_list_nth_tag_name(tags, i)))
            return true;
    return false;
}

// The same tags without those of ReplayGain.
GstEvent *withoutReplayGain(GstEvent *event)
{
    GstTagList *tags = nullptr;
    gst_event_parse_tag(event, &tags);
    if (!hasReplayGainTags(tags))
        return event;
    GstTagList *kept = gst_tag_list_copy(tags);
    for (const gchar *name : {GST_TAG_TRACK_GAIN, GST_TAG_TRACK_PEAK, GST_TAG_ALBUM_GAIN,
                              GST_TAG_ALBUM_PEAK, GST_TAG_REFERENCE_LEVEL})
        gst_tag_list_remove_tag(kept, name);
    gst_event_unref(event);
    return gst_event_new_tag(kept);
}

// rgvolume keeps the gain of the tags it has seen until an end of stream,
// but a file queued behind another follows it with a new stream start and no
// end between: the leveller is sent an end of stream of its own just before
// each later stream starts (which clears the end from its pads again), and
// that end goes no further.
void forgetFormerStream(Leveller &leveller, GstPad *levellerInput)
{
    GstEvent *end = gst_event_new_eos();
    const guint32 seqnum = gst_util_seqnum_next();
    gst_event_set_seqnum(end, seqnum);
    leveller.forgetting = seqnum;
    gst_pad_send_event(levellerInput, end);
}

GstPadProbeReturn onTheWayIn(GstPad *pad, GstPadProbeInfo *info, gpointer data)
{
    Leveller &leveller = levellerOf(data);
    GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
    switch (GST_EVENT_TYPE(event)) {
    case GST_EVENT_STREAM_START:
        if (leveller.streams++ > 0) {
            const GstObjectPtr<GstPad> input(gst_pad_get_peer(pad));
            if (input)
                forgetFormerStream(leveller, input.get());
        }
        break;
    case GST_EVENT_TAG:
        if (leveller.mode == ReplayGainLeveller::Mode::Off)
            GST_PAD_PROBE_INFO_DATA(info) = withoutReplayGain(event);
        break;
    default:
        break;
    }
    return GST_PAD_PROBE_OK;
}

GstPadProbeReturn onTheWayOut(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    Leveller &leveller = levellerOf(data);
    GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) == GST_EVENT_EOS &&
        gst_event_get_seqnum(event) == leveller.forgetting.load())
        return GST_PAD_PROBE_DROP;
    return GST_PAD_PROBE_OK;
}

void applyAlbumMode(GstElement *rgvolume, ReplayGainLeveller::Mode mode)
{
    g_object_set(rgvolume, "album-mode", mode == ReplayGainLeveller::Mode::Album, nullptr);
}

} // namespace

void ReplayGainLeveller::attachTo(GstElement *rgvolume, Mode mode)
{
    const auto leveller = std::make_shared<Leveller>();
    leveller->mode = mode;
    // No extra headroom: the peak may reach full scale, never pass it.
    g_object_set(rgvolume, "headroom", 0.0, "pre-amp", 0.0, "fallback-gain", 0.0, nullptr);
    applyAlbumMode(rgvolume, mode);
    // The element and each probe hold the state.
    g_object_set_data_full(G_OBJECT(rgvolume), kStateKey, share(leveller), unshare);
    const GstObjectPtr<GstPad> input(gst_element_get_static_pad(rgvolume, "sink"));
    const GstObjectPtr<GstPad> output(gst_element_get_static_pad(rgvolume, "src"));
    const GstObjectPtr<GstPad> feeder(input ? gst_pad_get_peer(input.get()) : nullptr);
    if (feeder)
        gst_pad_add_probe(feeder.get(), GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, onTheWayIn,
                          share(leveller), unshare);
    if (output)
        gst_pad_add_probe(output.get(), GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, onTheWayOut,
                          share(leveller), unshare);
}

void ReplayGainLeveller::setMode(GstElement *rgvolume, Mode mode)
{
    gpointer data = g_object_get_data(G_OBJECT(rgvolume), kStateKey);
    if (!data)
        return;
    levellerOf(data).mode = mode;
    applyAlbumMode(rgvolume, mode);
}
