/*
 * Releases GStreamer and GLib handles through the matching library call and keeps a buffer mapped
 * for as long as its reader lives.
 */
#include "playback/gsthandles.h"

#include <gst/gst.h>

void GstObjectUnref::operator()(void *object) const
{
    gst_object_unref(object);
}

void GstMessageUnref::operator()(GstMessage *message) const
{
    gst_message_unref(message);
}

void GstCapsUnref::operator()(GstCaps *caps) const
{
    gst_caps_unref(caps);
}

void GstTagListUnref::operator()(GstTagList *tags) const
{
    gst_tag_list_unref(tags);
}

void GstSampleUnref::operator()(GstSample *sample) const
{
    gst_sample_unref(sample);
}

void GstIteratorFree::operator()(GstIterator *iterator) const
{
    gst_iterator_free(iterator);
}

void GstFeatureListFree::operator()(GList *features) const
{
    gst_plugin_feature_list_free(features);
}

void GErrorFree::operator()(GError *error) const
{
    g_error_free(error);
}

void GCharFree::operator()(char *text) const
{
    g_free(text);
}

GstObjectPtr<GstElement> sunkElement(GstElement *element)
{
    // Sinking turns the floating reference into an owned one, which the deleter's single unref
    // then balances.
    if (element)
        gst_object_ref_sink(element);
    return GstObjectPtr<GstElement>(element);
}

struct GstBufferReading::Mapping {
    GstBuffer *buffer;
    GstMapInfo info;
};

GstBufferReading::GstBufferReading(GstBuffer *buffer)
{
    if (!buffer)
        return;
    // Unmapping needs the same GstMapInfo that mapping filled, so it is kept. No reference to the
    // buffer is taken: the caller must keep it alive longer than this object.
    auto mapping = std::make_unique<Mapping>(Mapping{buffer, GstMapInfo{}});
    if (!gst_buffer_map(buffer, &mapping->info, GST_MAP_READ))
        return;
    m_data = mapping->info.data;
    m_size = mapping->info.size;
    m_mapping = std::move(mapping);
}

GstBufferReading::~GstBufferReading()
{
    if (m_mapping)
        gst_buffer_unmap(m_mapping->buffer, &m_mapping->info);
}
