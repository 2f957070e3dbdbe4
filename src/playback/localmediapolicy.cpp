#include "playback/localmediapolicy.h"

#include "playback/gsthandles.h"

#include <gst/gst.h>

#include <algorithm>
#include <iterator>
#include <mutex>
#include <QList>
#include <QSet>

namespace {

// Refused by name too, in case a future version files them under another class.
constexpr const char *kManifestDemuxers[] = {"hlsdemux", "hlsdemux2", "dashdemux", "dashdemux2",
                                             "mssdemux", "mssdemux2", "sdpdemux"};
// Decoders that a file of a few crafted bytes makes misbehave, for formats
// this player does not play anyway: gmedec crashes the program on an NSF
// header that states no songs, and siddec leaves a thread behind for every
// SID tune opened.
constexpr const char *kMisbehavingDecoders[] = {"gmedec", "siddec"};

template <size_t N> bool isOneOf(const QByteArray &name, const char *const (&names)[N])
{
    return std::any_of(std::begin(names), std::end(names),
                       [&name](const char *listed) { return name == listed; });
}

// Media types taken in by refused and by allowed factories; written once, by
// applyToRegistry(), before anyone reads them.
QSet<QByteArray> g_refusedTypes;
QSet<QByteArray> g_allowedTypes;

void addSinkTypes(GstElementFactory *factory, QSet<QByteArray> &types)
{
    for (const GList *item = gst_element_factory_get_static_pad_templates(factory); item;
         item = item->next) {
        const auto *pad = static_cast<const GstStaticPadTemplate *>(item->data);
        if (pad->direction != GST_PAD_SINK)
            continue;
        const GstCapsPtr caps(gst_static_caps_get(const_cast<GstStaticCaps *>(&pad->static_caps)));
        for (guint i = 0; caps && !gst_caps_is_any(caps.get()) && i < gst_caps_get_size(caps.get());
             ++i)
            types.insert(gst_structure_get_name(gst_caps_get_structure(caps.get(), i)));
    }
}

bool hasPart(const QByteArray &klass, const QByteArray &part)
{
    return klass.split('/').contains(part);
}

} // namespace

bool LocalMediaPolicy::isLocalFileSource(const QByteArray &factoryName)
{
    return factoryName == "filesrc";
}

bool LocalMediaPolicy::refuses(const Factory &factory)
{
    if (isLocalFileSource(factory.name))
        return false;
    if (isOneOf(factory.name, kManifestDemuxers) || isOneOf(factory.name, kMisbehavingDecoders))
        return true;
    // "Adaptive": manifest demuxers that download their fragments;
    // "Network": anything that talks to a socket.
    return factory.uriSource || hasPart(factory.klass, "Adaptive") ||
           hasPart(factory.klass, "Network") || hasPart(factory.klass, "Source");
}

void LocalMediaPolicy::applyToRegistry()
{
    static std::once_flag applied;
    std::call_once(applied, [] {
        if (!gst_is_initialized())
            gst_init(nullptr, nullptr);
        const GstFeatureListPtr factories(
            gst_registry_get_feature_list(gst_registry_get(), GST_TYPE_ELEMENT_FACTORY));
        for (GList *item = factories.get(); item; item = item->next) {
            GstElementFactory *factory = GST_ELEMENT_FACTORY(item->data);
            const Factory traits{
                gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)),
                gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS),
                gst_element_factory_get_uri_type(factory) == GST_URI_SRC};
            if (refuses(traits)) {
                gst_plugin_feature_set_rank(GST_PLUGIN_FEATURE(factory), GST_RANK_NONE);
                addSinkTypes(factory, g_refusedTypes);
            } else if (gst_plugin_feature_get_rank(GST_PLUGIN_FEATURE(factory)) > GST_RANK_NONE) {
                addSinkTypes(factory, g_allowedTypes);
            }
        }
        g_refusedTypes.subtract(g_allowedTypes);
    });
}

bool LocalMediaPolicy::isRefusedMediaType(const QByteArray &mediaType)
{
    return g_refusedTypes.contains(mediaType);
}
