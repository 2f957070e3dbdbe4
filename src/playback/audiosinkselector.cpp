#include "playback/audiosinkselector.h"

#include "core/boundedworker.h"
#include "playback/gsthandles.h"

#include <gst/gst.h>

#include <memory>

QByteArray AudioSinkSelector::chooseSink(std::chrono::milliseconds bound)
{
    return pulseServerAnswers(bound) ? QByteArrayLiteral("pulsesink")
                                     : QByteArrayLiteral("alsasink");
}

// A pulsesink connects to its server on the way to READY, by the client
// library's rules, and fails that change when no server answers. The change
// runs on a worker so that a server that accepts but never answers costs at
// most `bound`; such a probe is left to end on the worker's thread.
bool AudioSinkSelector::pulseServerAnswers(std::chrono::milliseconds bound)
{
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
    const std::shared_ptr<GstElement> sink =
        sunkElement(gst_element_factory_make("pulsesink", nullptr));
    if (!sink)
        return false;
    const auto answer = std::make_shared<GstStateChangeReturn>(GST_STATE_CHANGE_FAILURE);
    BoundedWorker worker;
    const bool finished = worker.run(
        [sink, answer] { *answer = gst_element_set_state(sink.get(), GST_STATE_READY); }, bound);
    // Back to NULL on the worker too, where the connection is closed; the
    // worker's thread is joined unless the probe is still stuck.
    worker.run([sink] { gst_element_set_state(sink.get(), GST_STATE_NULL); },
               finished ? bound : std::chrono::milliseconds(0));
    return finished && *answer == GST_STATE_CHANGE_SUCCESS;
}
