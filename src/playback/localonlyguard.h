#pragma once

#include "playback/gsthandles.h"

#include <mutex>
#include <QByteArray>

// Second line of defence behind the registry ranks (LocalMediaPolicy): sees
// every element a playbin takes in and refuses those that could reach beyond
// the local file. A refused element is kept out of its bin's state changes
// and starved of data, so it neither opens anything nor learns from a
// manifest what to fetch, and an error fails the open. Owned by its
// playbin, which the signal handlers that use it cannot outlive.
class LocalOnlyGuard {
public:
    static LocalOnlyGuard &attachTo(GstElement *playbin);
    // The guard attached to playbin, or null.
    static const LocalOnlyGuard *of(GstElement *playbin);

    // The first refused factory, empty when none was.
    QByteArray refusedFactory() const;

private:
    static void onElementSetup(GstElement *playbin, GstElement *element, void *self);
    static void onSourceSetup(GstElement *playbin, GstElement *source, void *self);
    void refuse(GstElement *playbin, GstElement *element, const QByteArray &factoryName);
    static void starve(GstElement *element);

    // Written from GStreamer's streaming threads, read by the device.
    mutable std::mutex m_mutex;
    QByteArray m_refusedFactory;
};
