/*
 * Reads the head of a file and lets GStreamer's type finders judge it; every failure gives the
 * same empty answer.
 */
#include "playback/mediatypesniffer.h"

#include "playback/gsthandles.h"

#include <gst/base/gsttypefindhelper.h>
#include <gst/gst.h>

#include <QFile>

QByteArray MediaTypeSniffer::typeOf(const QByteArray &path)
{
    // As much as typefind looks at before it decides on a stream.
    constexpr qint64 kHeadBytes = 128 * 1024;
    QFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return {};
    const QByteArray head = file.read(kHeadBytes);
    // An empty file and a failed read look alike here.
    if (head.isEmpty())
        return {};
    const GstCapsPtr caps(gst_type_find_helper_for_data(
        nullptr, reinterpret_cast<const guint8 *>(head.constData()), gsize(head.size()), nullptr));
    if (!caps || gst_caps_get_size(caps.get()) == 0)
        return {};
    // The name belongs to the caps, so the returned QByteArray copies it before `caps` is
    // released.
    return gst_structure_get_name(gst_caps_get_structure(caps.get(), 0));
}
