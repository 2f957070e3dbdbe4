/*
 * Swaps each tag event entering the sink bin for one that holds only strings, shortened where too
 * long. The pad probe passes the event's list to filtered(), which walks it with addCutText() and
 * gathers the values in a new list.
 */
#include "playback/sinktagfilter.h"

#include <gst/gst.h>

#include <cstring>

namespace {

// The length of the longest prefix of `text` of at most `max` bytes that ends
// at a character's boundary.
size_t cutLength(const char *text, size_t max)
{
    const gchar *end = text + std::strlen(text);
    if (size_t(end - text) <= max)
        return size_t(end - text);
    // The search starts one byte past the limit, so a character starting at byte max gives a cut
    // of exactly max. With max 1024 and a two-byte character starting at byte 1023, the cut is
    // 1023.
    const gchar *cut = g_utf8_find_prev_char(text, text + max + 1);
    return cut ? size_t(cut - text) : 0;
}

void addCutText(const GstTagList *tags, const gchar *tag, gpointer data)
{
    auto *result = static_cast<GstTagList *>(data);
    for (guint i = 0; i < gst_tag_list_get_tag_size(tags, tag); ++i) {
        const GValue *value = gst_tag_list_get_value_index(tags, tag, i);
        if (!value || !G_VALUE_HOLDS_STRING(value) || !g_value_get_string(value))
            continue;
        const gchar *text = g_value_get_string(value);
        const GCharPtr cut(g_strndup(text, cutLength(text, SinkTagFilter::kMaxTextBytes)));
        gst_tag_list_add(result, GST_TAG_MERGE_APPEND, tag, cut.get(), nullptr);
    }
}

GstPadProbeReturn filterTagEvent(GstPad *, GstPadProbeInfo *info, gpointer)
{
    GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
    if (!event || GST_EVENT_TYPE(event) != GST_EVENT_TAG)
        return GST_PAD_PROBE_OK;
    GstTagList *tags = nullptr;
    gst_event_parse_tag(event, &tags);
    // The parsed list belongs to the old event, so it must be filtered before that event is
    // unreffed; the new event takes over the filtered list.
    GstEvent *replacement = gst_event_new_tag(SinkTagFilter::filtered(tags));
    gst_event_unref(event);
    GST_PAD_PROBE_INFO_DATA(info) = replacement;
    return GST_PAD_PROBE_OK;
}

} // namespace

void SinkTagFilter::attachTo(GstElement *sinkBin)
{
    const GstObjectPtr<GstPad> pad(gst_element_get_static_pad(sinkBin, "sink"));
    if (pad)
        gst_pad_add_probe(pad.get(), GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, filterTagEvent, nullptr,
                          nullptr);
}

GstTagList *SinkTagFilter::filtered(const GstTagList *tags)
{
    GstTagList *result = gst_tag_list_new_empty();
    if (!tags)
        return result;
    // A new list has stream scope; without this a global list would change scope.
    gst_tag_list_set_scope(result, gst_tag_list_get_scope(tags));
    gst_tag_list_foreach(tags, addCutText, result);
    return result;
}
