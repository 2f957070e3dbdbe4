/*
 * Reads the head of a file into memory and runs GStreamer's registered typefind functions on it.
 * They reach the file through three callbacks that share one Sniff: peek() lends bytes, lengthOf()
 * gives the size, and suggest() keeps the most probable type. An empty result covers both an
 * unreadable file and an unknown type.
 */
#include "playback/mediatypesniffer.h"

#include "playback/gsthandles.h"

#include <gst/gst.h>

#include <QFile>

namespace {

// What typefind functions are shown of the file, and their best guess.
struct Sniff {
    QByteArray head;
    guint64 length = 0;
    guint bestProbability = 0;
    QByteArray bestType;
};

const guint8 *peek(gpointer data, gint64 offset, guint size)
{
    const Sniff &sniff = *static_cast<const Sniff *>(data);
    // Null also answers a range that runs past the head: offset 131000 with size 100 ends at
    // 131100, beyond the 131072 bytes read.
    if (offset < 0 || guint64(offset) + size > guint64(sniff.head.size()))
        return nullptr;
    return reinterpret_cast<const guint8 *>(sniff.head.constData() + offset);
}

void suggest(gpointer data, guint probability, GstCaps *caps)
{
    Sniff &sniff = *static_cast<Sniff *>(data);
    // On a tie the earlier guess stays.
    if (probability <= sniff.bestProbability || !caps || gst_caps_get_size(caps) == 0)
        return;
    sniff.bestProbability = probability;
    sniff.bestType = gst_structure_get_name(gst_caps_get_structure(caps, 0));
}

guint64 lengthOf(gpointer data)
{
    return static_cast<const Sniff *>(data)->length;
}

} // namespace

QByteArray MediaTypeSniffer::typeOf(const QByteArray &path)
{
    // As much as typefind looks at before it decides on a stream.
    constexpr qint64 kHeadBytes = 128 * 1024;
    QFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return {};
    Sniff sniff;
    // The whole file's size, though only its head can be peeked.
    sniff.length = guint64(file.size());
    sniff.head = file.read(kHeadBytes);
    GstTypeFind find{};
    find.peek = peek;
    find.suggest = suggest;
    find.data = &sniff;
    find.get_length = lengthOf;
    const GstFeatureListPtr factories(gst_type_find_factory_get_list());
    for (GList *item = factories.get(); item; item = item->next)
        gst_type_find_factory_call_function(GST_TYPE_FIND_FACTORY(item->data), &find);
    return sniff.bestType;
}
