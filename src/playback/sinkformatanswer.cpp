/*
 * Puts a query probe on the sink pad of the pulsesinks found among the bin's sinks. The probe
 * answers caps and accept-caps queries from the pad's template, so they never reach the element;
 * other queries pass through to it.
 */
#include "playback/sinkformatanswer.h"

#include <gst/gst.h>

namespace {

GstPadProbeReturn answerFromTemplate(GstPad *pad, GstPadProbeInfo *info, gpointer)
{
    GstQuery *query = GST_PAD_PROBE_INFO_QUERY(info);
    if (!query)
        return GST_PAD_PROBE_OK;
    switch (GST_QUERY_TYPE(query)) {
    case GST_QUERY_CAPS: {
        GstCaps *filter = nullptr;
        gst_query_parse_caps(query, &filter);
        const GstCapsPtr taken(gst_pad_get_pad_template_caps(pad));
        // With the filter first, the answer keeps the asker's order of preference; without a
        // filter it is the whole template.
        const GstCapsPtr answer(
            filter ? gst_caps_intersect_full(filter, taken.get(), GST_CAPS_INTERSECT_FIRST)
                   : gst_caps_ref(taken.get()));
        gst_query_set_caps_result(query, answer.get());
        return GST_PAD_PROBE_HANDLED;
    }
    case GST_QUERY_ACCEPT_CAPS: {
        GstCaps *caps = nullptr;
        gst_query_parse_accept_caps(query, &caps);
        const GstCapsPtr taken(gst_pad_get_pad_template_caps(pad));
        // A subset test, not an overlap: caps the template covers only in part are refused.
        gst_query_set_accept_caps_result(query, caps && gst_caps_is_subset(caps, taken.get()));
        return GST_PAD_PROBE_HANDLED;
    }
    default:
        return GST_PAD_PROBE_OK;
    }
}

} // namespace

void SinkFormatAnswer::attachTo(GstElement *sinkBin)
{
    const GstIteratorPtr sinks(gst_bin_iterate_sinks(GST_BIN(sinkBin)));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(sinks.get(), &item) == GST_ITERATOR_OK) {
        auto *sink = GST_ELEMENT(g_value_get_object(&item));
        GstElementFactory *factory = gst_element_get_factory(sink);
        // The factory's name tells the kind of element; the element's own name can be anything.
        if (factory && g_strcmp0(GST_OBJECT_NAME(factory), "pulsesink") == 0) {
            const GstObjectPtr<GstPad> pad(gst_element_get_static_pad(sink, "sink"));
            if (pad)
                gst_pad_add_probe(pad.get(), GST_PAD_PROBE_TYPE_QUERY_DOWNSTREAM,
                                  answerFromTemplate, nullptr, nullptr);
        }
        g_value_reset(&item);
    }
    g_value_unset(&item);
}
