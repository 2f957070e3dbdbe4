#include "playback/outputpacecheck.h"

#include "playback/devicetexts.h"

#include <gst/gst.h>

#include <algorithm>

namespace {

using SteadyClock = std::chrono::steady_clock;

// What one sink bin's check has seen: how far the output's clock has run
// ahead of the steady clock, counted from the last moment it was not ahead.
// Used only by the streaming thread that feeds the bin.
struct Pace {
    GstElement *sinkBin = nullptr;
    GstClock *clock = nullptr; // compared, never used: the clock seen last
    GstClockTime clockAt = GST_CLOCK_TIME_NONE;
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

// True when the output's clock has run further ahead than its buffer allows.
bool runsAhead(Pace &pace)
{
    const GstObjectPtr<GstClock> clock(gst_element_get_clock(pace.sinkBin));
    const SteadyClock::time_point steadyNow = SteadyClock::now();
    const GstClockTime clockNow = clock ? gst_clock_get_time(clock.get()) : GST_CLOCK_TIME_NONE;
    const bool sameClock = clock.get() == pace.clock && GST_CLOCK_TIME_IS_VALID(pace.clockAt) &&
                           GST_CLOCK_TIME_IS_VALID(clockNow);
    if (sameClock) {
        const auto clockRun = std::chrono::nanoseconds(GST_CLOCK_DIFF(pace.clockAt, clockNow));
        pace.lead = std::max(pace.lead + clockRun - (steadyNow - pace.steadyAt),
                             std::chrono::nanoseconds(0));
    } else {
        pace.lead = std::chrono::nanoseconds(0);
    }
    pace.clock = clock.get();
    pace.clockAt = clockNow;
    pace.steadyAt = steadyNow;
    return pace.lead > OutputPaceCheck::kMaxLead;
}

GstPadProbeReturn checkPace(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    auto &pace = *static_cast<Pace *>(data);
    if (!pace.failed && runsAhead(pace)) {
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
    const GstObjectPtr<GstPad> pad(gst_element_get_static_pad(sinkBin, "sink"));
    if (!pad)
        return;
    auto *pace = new Pace;
    pace->sinkBin = sinkBin;
    gst_pad_add_probe(pad.get(),
                      GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
                      checkPace, pace, freePace);
}
