/*
 * Answers two questions about a pipeline by walking its elements and asking them directly. Both
 * hand walk() a callback that writes its finding into a local variable and returns true to end the
 * search. When no element gives an answer, the result is 0 or false.
 */
#include "playback/prerollfacts.h"

#include <gst/gst.h>

#include <cstring>
#include <functional>

namespace {

bool isDemuxer(GstElement *element)
{
    GstElementFactory *factory = gst_element_get_factory(element);
    const gchar *klass =
        factory ? gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS) : nullptr;
    return klass && std::strstr(klass, "Demuxer");
}

// The bin's elements, found by `iterate`, until `stop` says so. The bin
// changes while it is walked (a chained file adds decoders for every link),
// and the walk starts again then, a few times at most.
void walk(GstIterator *elements, const std::function<bool(GstElement *)> &stop)
{
    constexpr int kRestarts = 8;
    GValue item = G_VALUE_INIT;
    for (int restarts = 0; restarts <= kRestarts;) {
        const GstIteratorResult result = gst_iterator_next(elements, &item);
        // After a resync, elements already seen come to stop again, so a callback must overwrite
        // its result, not add to it. The ninth resync ends the walk.
        if (result == GST_ITERATOR_RESYNC) {
            gst_iterator_resync(elements);
            ++restarts;
            continue;
        }
        if (result != GST_ITERATOR_OK)
            break;
        const bool stopped = stop(GST_ELEMENT(g_value_get_object(&item)));
        // Releases the reference to the element, so stop must not keep the pointer.
        g_value_reset(&item);
        if (stopped)
            break;
    }
    g_value_unset(&item);
}

} // namespace

int64_t PrerollFacts::demuxerDuration(GstElement *playbin)
{
    const GstIteratorPtr elements(gst_bin_iterate_recurse(GST_BIN(playbin)));
    gint64 duration = 0;
    walk(elements.get(), [&duration](GstElement *element) {
        // A failed query leaves 0, and an unknown duration (-1) does not end the walk either: the
        // next demuxer is asked.
        if (!isDemuxer(element) || !gst_element_query_duration(element, GST_FORMAT_TIME, &duration))
            duration = 0;
        return duration > 0;
    });
    return duration > 0 ? duration : 0;
}

bool PrerollFacts::sinkHasSound(GstElement *sinkBin)
{
    if (!sinkBin)
        return false;
    const GstIteratorPtr sinks(gst_bin_iterate_sinks(GST_BIN(sinkBin)));
    bool hasSound = false;
    walk(sinks.get(), [&hasSound](GstElement *sink) {
        GstSample *sample = nullptr;
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(sink), "last-sample"))
            g_object_get(sink, "last-sample", &sample, nullptr);
        hasSound = sample != nullptr;
        // Reading the property gave a reference of its own, which is released here.
        if (sample)
            gst_sample_unref(sample);
        return hasSound;
    });
    return hasSound;
}
