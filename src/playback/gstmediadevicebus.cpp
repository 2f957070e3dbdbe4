#include "playback/devicetexts.h"
#include "playback/gstmediadeviceimpl.h"
#include "playback/localmediapolicy.h"

#include <gst/gst.h>

#include <utility>

// Every bus message the device cares about is handled here, whichever call
// happened to take it off the bus.
void GstMediaDevice::Impl::handle(GstMessage *message)
{
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_EOS:
        if (!opening)
            ended = true;
        break;
    case GST_MESSAGE_ERROR:
        handleError(message);
        break;
    case GST_MESSAGE_STATE_CHANGED:
        if (GST_MESSAGE_SRC(message) == GST_OBJECT_CAST(playbin.get())) {
            GstState state = GST_STATE_NULL;
            gst_message_parse_state_changed(message, nullptr, &state, nullptr);
            playbinPlaying = state == GST_STATE_PLAYING;
        }
        break;
    case GST_MESSAGE_ASYNC_DONE:
        asyncDone = true;
        break;
    case GST_MESSAGE_DURATION_CHANGED:
        refreshLength();
        break;
    case GST_MESSAGE_STREAM_START:
        if (!opening && GST_MESSAGE_SRC(message) == GST_OBJECT_CAST(playbin.get()))
            beginQueuedFile();
        break;
    case GST_MESSAGE_ELEMENT:
        if (opening) {
            const QByteArray type = PipelineBus::missingDecoderType(message);
            if (LocalMediaPolicy::isRefusedMediaType(type))
                refusedType = type;
        }
        break;
    default:
        break;
    }
}

void GstMediaDevice::Impl::handleError(GstMessage *message)
{
    const QString text = PipelineBus::errorText(message);
    if (opening) {
        if (openError.isEmpty())
            openError = PipelineBus::isFromSinkIn(message, audioSink)
                            ? DeviceTexts::soundOutputFailure(text)
                            : text;
    } else if (mode != Mode::Closed && !streamFailed) {
        // The first error says what went wrong; those after it only say
        // that streaming stopped.
        streamFailed = true;
        ended = true;
        outputFailed =
            PipelineBus::isFromSinkIn(message, audioSink) && PipelineBus::isResourceError(message);
        streamError = DeviceTexts::playFailure(
            openedFile, outputFailed ? DeviceTexts::soundOutputLost(text) : text);
        // A sink reconnects only when it is made anew.
        spoiled = spoiled || outputFailed;
        if (queued.isPending()) {
            // Which of the two failed is not told; the queued file is taken
            // back and opened afresh when the window goes on to it.
            queued.clear();
            spoiled = true;
        }
    }
}

// The queued file's stream has reached the sink: from here on the device
// answers for it, as if it had been opened.
void GstMediaDevice::Impl::beginQueuedFile()
{
    std::optional<QueuedNextFile::Begun> begun = queued.takeBegun();
    if (!begun)
        return;
    mediaFile = std::move(begun->file);
    fileName = openedFile = std::move(begun->path);
    currentUri = std::move(begun->uri);
    queuedStarted = true;
    queuedStartAt = Clock::now();
    ended = false;
    lastPosition = 0;
    length = readLength();
    numberMedia();
    queued.allow();
}
