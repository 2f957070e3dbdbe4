/*
 * Sets the caps of the decoder's capsfilter and reads those that reach the appsink. decodedBy()
 * gives the appsink's caps only when framingOf() can read them, and the default otherwise, so its
 * result names a rate and channels.
 */
#include "playback/outputformat.h"

#include <gst/gst.h>

namespace {

constexpr char kFreeFormat[] = "audio/x-raw,format=F32LE,layout=interleaved";
constexpr char kDefaultFormat[] =
    "audio/x-raw,format=F32LE,layout=interleaved,rate=44100,channels=2,channel-mask=(bitmask)0x3";
constexpr uint64_t kBytesPerSample = 4;

} // namespace

void OutputFormat::leaveFree(GstElement *capsfilter)
{
    const GstCapsPtr caps(gst_caps_from_string(kFreeFormat));
    g_object_set(capsfilter, "caps", caps.get(), nullptr);
}

void OutputFormat::holdTo(GstElement *capsfilter, const GstCaps *format)
{
    g_object_set(capsfilter, "caps", format, nullptr);
}

GstCapsPtr OutputFormat::decodedBy(GstElement *appsink)
{
    const GstObjectPtr<GstPad> pad(gst_element_get_static_pad(appsink, "sink"));
    GstCapsPtr current(pad ? gst_pad_get_current_caps(pad.get()) : nullptr);
    if (current && framingOf(current.get()).rate > 0)
        return current;
    return GstCapsPtr(gst_caps_from_string(kDefaultFormat));
}

bool OutputFormat::same(const GstCaps *a, const GstCaps *b)
{
    // A null on either side counts as different, even when both are null.
    return a && b && gst_caps_is_equal(a, b);
}

OutputFormat::Framing OutputFormat::framingOf(const GstCaps *format)
{
    // Empty caps and ANY caps both have size 0, with no structure to read.
    if (!format || gst_caps_get_size(format) == 0)
        return {};
    const GstStructure *structure = gst_caps_get_structure(format, 0);
    gint rate = 0;
    gint channels = 0;
    if (g_strcmp0(gst_structure_get_string(structure, "format"), "F32LE") != 0 ||
        !gst_structure_get_int(structure, "rate", &rate) ||
        !gst_structure_get_int(structure, "channels", &channels) || rate <= 0 || channels <= 0)
        return {};
    // A frame holds one sample for each channel: stereo makes 2 * 4 = 8 bytes, so a second at
    // 44100 takes 352800 bytes.
    return {uint64_t(rate), uint64_t(channels) * kBytesPerSample};
}
