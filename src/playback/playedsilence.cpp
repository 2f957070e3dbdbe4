/*
 * A pad probe on the volume element's output turns buffers marked as a gap into ordinary ones full
 * of zeros. Single buffers and buffer lists go through the same conversion, and the result is put
 * back in the probe's info before the data flows on.
 */
#include "playback/playedsilence.h"

#include <gst/gst.h>

namespace {

// The gap's samples are set to 0, silence in any signed or float format,
// whatever the element that marked it left in them.
GstBuffer *playable(GstBuffer *buffer)
{
    if (!GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_GAP))
        return buffer;
    // Takes over the reference and may return a copy, so only the returned pointer is valid from
    // here on.
    buffer = gst_buffer_make_writable(buffer);
    GST_BUFFER_FLAG_UNSET(buffer, GST_BUFFER_FLAG_GAP);
    gst_buffer_memset(buffer, 0, 0, gst_buffer_get_size(buffer));
    return buffer;
}

gboolean makePlayable(GstBuffer **buffer, guint, gpointer)
{
    *buffer = playable(*buffer);
    return TRUE;
}

GstPadProbeReturn keepSilence(GstPad *, GstPadProbeInfo *info, gpointer)
{
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) {
        GST_PAD_PROBE_INFO_DATA(info) = playable(GST_PAD_PROBE_INFO_BUFFER(info));
    } else if (GstBufferList *list = GST_PAD_PROBE_INFO_BUFFER_LIST(info)) {
        // The list must be writable itself before its entries can be swapped.
        list = gst_buffer_list_make_writable(list);
        gst_buffer_list_foreach(list, makePlayable, nullptr);
        GST_PAD_PROBE_INFO_DATA(info) = list;
    }
    return GST_PAD_PROBE_OK;
}

} // namespace

void PlayedSilence::attachTo(GstElement *volume)
{
    const GstObjectPtr<GstPad> pad(gst_element_get_static_pad(volume, "src"));
    if (pad)
        gst_pad_add_probe(
            pad.get(), GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
            keepSilence, nullptr, nullptr);
}
