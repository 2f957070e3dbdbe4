#include "playback/outputpacecheck.h"

#include "playback/devicetexts.h"

#include <gst/gst.h>

#include <algorithm>

namespace {

using SteadyClock = std::chrono::steady_clock;

// What one sink bin's check has seen: how far the sound the sink has taken
// has run ahead of the steady clock, counted from the last moment it was not
// ahead. Used only by the streaming thread that feeds the bin.
struct Pace {
    GstElement *sinkBin = nullptr;
    GstClockTime takenTo = GST_CLOCK_TIME_NONE;
    SteadyClock::time_point steadyAt;
    std::chrono::nanoseconds lead{0};
    bool failed = false;
};

// The first sink inside the bin, which the error is posted from.
GstObjectPtr<GstElement> sinkIn(GstElement *bin)
{
    const GstIteratorPtr sinks(gst_bin_iterate_sinks(GST_BIN(bin)));
    GValue item = G_VALUE_INIT;
    GstObjectPtr<GstElement> sink;
    if (gst_iterator_next(sinks.get(), &item) == GST_ITERATOR_OK)
        sink.reset(GST_ELEMENT(g_value_dup_object(&item)));
    g_value_unset(&item);
    return sink;
}

void postOutputFailure(GstElement *sinkBin)
{
    const GstObjectPtr<GstElement> sink = sinkIn(sinkBin);
    GstElement *source = sink ? sink.get() : sinkBin;
    GError *error = g_error_new_literal(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_WRITE,
                                        DeviceTexts::outputRunsAhead().toUtf8().constData());
    gst_element_post_message(source, gst_message_new_error(GST_OBJECT(source), error, nullptr));
    g_error_free(error);
}

// True when the sound taken, up to `takenTo` (the time of the block the sink
// is given now), has run further ahead of the steady clock than a buffer
// holds. A block from before the last one starts the count again (a flush).
bool runsAhead(Pace &pace, GstClockTime takenTo)
{
    const SteadyClock::time_point steadyNow = SteadyClock::now();
    const bool continues = GST_CLOCK_TIME_IS_VALID(pace.takenTo) &&
                           GST_CLOCK_TIME_IS_VALID(takenTo) && takenTo >= pace.takenTo;
    if (continues) {
        const auto taken = std::chrono::nanoseconds(takenTo - pace.takenTo);
        pace.lead =
            std::max(pace.lead + taken - (steadyNow - pace.steadyAt), std::chrono::nanoseconds(0));
    } else {
        pace.lead = std::chrono::nanoseconds(0);
    }
    pace.takenTo = takenTo;
    pace.steadyAt = steadyNow;
    return pace.lead > OutputPaceCheck::kMaxLead;
}

GstClockTime timeOf(GstPadProbeInfo *info)
{
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER)
        return GST_BUFFER_PTS(GST_PAD_PROBE_INFO_BUFFER(info));
    GstBufferList *list = GST_PAD_PROBE_INFO_BUFFER_LIST(info);
    return gst_buffer_list_length(list) > 0 ? GST_BUFFER_PTS(gst_buffer_list_get(list, 0))
                                            : GST_CLOCK_TIME_NONE;
}

GstPadProbeReturn checkPace(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    auto &pace = *static_cast<Pace *>(data);
    if (!pace.failed && runsAhead(pace, timeOf(info))) {
        pace.failed = true;
        postOutputFailure(pace.sinkBin);
    }
    if (!pace.failed)
        return GST_PAD_PROBE_OK;
    // The sound goes nowhere: the stream stops here rather than run on.
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER)
        gst_buffer_unref(GST_PAD_PROBE_INFO_BUFFER(info));
    else
        gst_buffer_list_unref(GST_PAD_PROBE_INFO_BUFFER_LIST(info));
    GST_PAD_PROBE_INFO_FLOW_RETURN(info) = GST_FLOW_ERROR;
    return GST_PAD_PROBE_HANDLED;
}

void freePace(gpointer data)
{
    delete static_cast<Pace *>(data);
}

} // namespace

void OutputPaceCheck::attachTo(GstElement *sinkBin)
{
    // A sink that does not keep time (a test's fakesink sync=false) takes
    // sound as fast as it comes, as it should.
    const GstObjectPtr<GstElement> sink = sinkIn(sinkBin);
    gboolean keepsTime = TRUE;
    if (sink && g_object_class_find_property(G_OBJECT_GET_CLASS(sink.get()), "sync"))
        g_object_get(sink.get(), "sync", &keepsTime, nullptr);
    const GstObjectPtr<GstPad> pad(gst_element_get_static_pad(sinkBin, "sink"));
    if (!pad || !keepsTime)
        return;
    auto *pace = new Pace;
    pace->sinkBin = sinkBin;
    gst_pad_add_probe(pad.get(),
                      GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
                      checkPace, pace, freePace);
}
