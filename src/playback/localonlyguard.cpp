#include "playback/localonlyguard.h"

#include "playback/localmediapolicy.h"

#include <gst/gst.h>

#include <memory>

namespace {

constexpr const char *kGuardKey = "ostrel-local-only-guard";

} // namespace

LocalOnlyGuard &LocalOnlyGuard::attachTo(GstElement *playbin)
{
    auto guard = std::make_unique<LocalOnlyGuard>();
    LocalOnlyGuard &self = *guard;
    // The pipeline owns the guard from here and deletes it when it goes.
    g_object_set_data_full(G_OBJECT(playbin), kGuardKey, guard.release(),
                           [](gpointer data) { delete static_cast<LocalOnlyGuard *>(data); });
    g_signal_connect(playbin, "element-setup", G_CALLBACK(&LocalOnlyGuard::onElementSetup), &self);
    g_signal_connect(playbin, "source-setup", G_CALLBACK(&LocalOnlyGuard::onSourceSetup), &self);
    return self;
}

const LocalOnlyGuard *LocalOnlyGuard::of(GstElement *playbin)
{
    return static_cast<LocalOnlyGuard *>(g_object_get_data(G_OBJECT(playbin), kGuardKey));
}

QByteArray LocalOnlyGuard::refusedFactory() const
{
    const std::lock_guard lock(m_mutex);
    return m_refusedFactory;
}

void LocalOnlyGuard::onElementSetup(GstElement *playbin, GstElement *element, void *self)
{
    GstElementFactory *factory = gst_element_get_factory(element);
    if (!factory)
        return; // a plain bin, made by an element that is checked itself
    const LocalMediaPolicy::Factory traits{
        gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)),
        gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS),
        gst_element_factory_get_uri_type(factory) == GST_URI_SRC};
    if (LocalMediaPolicy::refuses(traits))
        static_cast<LocalOnlyGuard *>(self)->refuse(playbin, element, traits.name);
}

void LocalOnlyGuard::onSourceSetup(GstElement *playbin, GstElement *source, void *self)
{
    GstElementFactory *factory = gst_element_get_factory(source);
    const QByteArray name =
        factory ? QByteArray(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory))) : "?";
    if (!LocalMediaPolicy::isLocalFileSource(name))
        static_cast<LocalOnlyGuard *>(self)->refuse(playbin, source, name);
}

void LocalOnlyGuard::refuse(GstElement *playbin, GstElement *element, const QByteArray &factoryName)
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_refusedFactory.isEmpty())
            m_refusedFactory = factoryName;
    }
    // Its bin then leaves it in NULL, where sources and sinks have not yet
    // opened anything; a demuxer plugged by decodebin is started directly,
    // but never learns from its input what to fetch.
    gst_element_set_locked_state(element, TRUE);
    starve(element);
    const GErrorPtr error(g_error_new(GST_STREAM_ERROR, GST_STREAM_ERROR_WRONG_TYPE,
                                      "Refused element %s.", factoryName.constData()));
    gst_element_post_message(playbin,
                             gst_message_new_error(GST_OBJECT_CAST(element), error.get(), nullptr));
}

// A demuxer that never receives its manifest never asks for what it names.
void LocalOnlyGuard::starve(GstElement *element)
{
    gst_element_foreach_sink_pad(
        element,
        [](GstElement *, GstPad *pad, gpointer) -> gboolean {
            gst_pad_add_probe(
                pad, GST_PAD_PROBE_TYPE_DATA_DOWNSTREAM,
                [](GstPad *, GstPadProbeInfo *, gpointer) { return GST_PAD_PROBE_DROP; }, nullptr,
                nullptr);
            return TRUE;
        },
        nullptr);
}
