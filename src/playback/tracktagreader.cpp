/*
 * Asks playbin for the tag list of one audio stream and copies texts, a picture or a bit rate out
 * of it, so the results outlive the list. Both public calls get their list through audioTags() and
 * keep nothing between calls. Without a list they return empty tags or 0.
 */
#include "playback/tracktagreader.h"

#include <gst/gst.h>

#include <algorithm>

namespace {

QString tagText(const GstTagList *tags, const char *tag)
{
    gchar *raw = nullptr;
    if (!gst_tag_list_get_string(tags, tag, &raw))
        return {};
    // The string is a copy made for the caller, so it is freed here.
    const GCharPtr text(raw);
    return QString::fromUtf8(text.get()).trimmed();
}

// The first picture the stream carries (a cover, else a preview), with its media type.
void readImage(const GstTagList *tags, MediaDevice::TrackTags *result)
{
    GstSample *raw = nullptr;
    if (!gst_tag_list_get_sample(tags, GST_TAG_IMAGE, &raw) &&
        !gst_tag_list_get_sample(tags, GST_TAG_PREVIEW_IMAGE, &raw))
        return;
    const GstSamplePtr sample(raw);
    GstBuffer *buffer = gst_sample_get_buffer(sample.get());
    const GstCaps *caps = gst_sample_get_caps(sample.get());
    if (!caps || gst_caps_get_size(caps) == 0)
        return;
    // The bytes can be read only while the buffer is mapped, hence the deep copy into the result
    // below.
    const GstBufferReading reading(buffer);
    if (!reading.isMapped())
        return;
    result->image =
        QByteArray(reinterpret_cast<const char *>(reading.data()), qsizetype(reading.size()));
    result->imageType = gst_structure_get_name(gst_caps_get_structure(caps, 0));
}

} // namespace

MediaDevice::TrackTags TrackTagReader::tagsOf(GstElement *playbin)
{
    MediaDevice::TrackTags result;
    gint stream = 0;
    g_object_get(playbin, "current-audio", &stream, nullptr);
    // playbin gives -1 while no audio stream is selected; the first stream is asked then.
    const GstTagListPtr list = audioTags(playbin, std::max(stream, 0));
    if (!list)
        return result;
    result.title = tagText(list.get(), GST_TAG_TITLE);
    result.artist = tagText(list.get(), GST_TAG_ARTIST);
    result.album = tagText(list.get(), GST_TAG_ALBUM);
    readImage(list.get(), &result);
    return result;
}

unsigned TrackTagReader::bitrateOf(GstElement *playbin)
{
    const GstTagListPtr tags = audioTags(playbin, 0);
    guint bitrate = 0;
    // A failed lookup leaves bitrate as it was, so 0 remains when both tags are absent.
    if (tags && !gst_tag_list_get_uint(tags.get(), GST_TAG_NOMINAL_BITRATE, &bitrate))
        gst_tag_list_get_uint(tags.get(), GST_TAG_BITRATE, &bitrate);
    return bitrate;
}

GstTagListPtr TrackTagReader::audioTags(GstElement *playbin, int stream)
{
    GstTagList *tags = nullptr;
    // The list returned belongs to the caller; it stays null when the stream has none.
    g_signal_emit_by_name(playbin, "get-audio-tags", stream, &tags);
    return GstTagListPtr(tags);
}
