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
        // The decoder has handed over all of the media; the media has ended
        // once the output has played it (handleOutput).
        break;
    case GST_MESSAGE_ERROR:
        handleError(message);
        break;
    case GST_MESSAGE_ASYNC_DONE:
        asyncDone = true;
        break;
    case GST_MESSAGE_DURATION_CHANGED:
        refreshLength();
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
            openError = text;
    } else if (mode != Mode::Closed && !streamFailed && !decoderFailed) {
        // The first error says what went wrong; those after it only say
        // that streaming stopped.
        decoderFailed = true;
        forgetQueuedAfterError();
        if (output && !outputSpoiled) {
            decoderError = text;
            bridge.endFeed();
            return;
        }
        failStream(text);
    }
}

void GstMediaDevice::Impl::failStream(const QString &text)
{
    streamFailed = true;
    ended = true;
    streamError = DeviceTexts::playFailure(openedFile, text);
}

void GstMediaDevice::Impl::handleOutput(GstMessage *message)
{
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_EOS:
        // A failed output's stream ends after its error; taken to NULL then,
        // it stays there, off the server.
        if (outputSpoiled)
            break;
        // The media ends once the server has played all of it (endOutput).
        if (outputWorker)
            drainOutput();
        break;
    case GST_MESSAGE_ERROR:
        handleOutputError(message);
        break;
    case GST_MESSAGE_STATE_CHANGED:
        if (GST_MESSAGE_SRC(message) == GST_OBJECT_CAST(output.get())) {
            GstState state = GST_STATE_NULL;
            gst_message_parse_state_changed(message, nullptr, &state, nullptr);
            outputPlaying = state == GST_STATE_PLAYING;
            if (outputPlaying && outputStarting)
                endOutputStart();
            // The stream of an output in the former format was kept open for
            // this one's start.
            if (outputPlaying)
                dropRetiredOutput();
        }
        break;
    case GST_MESSAGE_APPLICATION:
        if (gst_message_has_name(message, AudioBridge::kStreamBegun))
            beginQueuedFile();
        else if (isOutputStartAnswer(message))
            outputStartAnswered(message);
        else if (isDrained(message))
            endOutput(message);
        break;
    default:
        break;
    }
}

void GstMediaDevice::Impl::handleOutputError(GstMessage *message)
{
    const QString text = PipelineBus::errorText(message);
    if (outputReadied) {
        outputReadyFailed = true;
        return;
    }
    // Before the sink has answered, the answer tells what the error meant.
    // After it, one got ready ahead may have found its connection gone;
    // another's error is the stream's, as once it plays.
    if (outputStarting && (!outputStartAnswerCame || outputFromReady)) {
        if (outputStartError.isEmpty())
            outputStartError = text;
        if (outputStartAnswerCame)
            outputStartFailed();
        return;
    }
    endOutputStart();
    if (mode == Mode::Closed || streamFailed || outputSpoiled)
        return;
    outputSpoiled = true;
    stopDraining();
    // Nothing more is fed to it: what the decoder hands over from here on is
    // for the output made at the next play(). Its connection to the sound
    // server is closed now, while the user reads the message: a new output
    // can connect only once it is.
    bridge.disconnectOutput();
    outputWorker->post([pipeline = output, fault = faults.beforeTeardown] {
        if (fault)
            fault();
        gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    });
    outputFailed =
        PipelineBus::isFromSinkIn(message, outputSink) && PipelineBus::isResourceError(message);
    failStream(outputFailed ? DeviceTexts::soundOutputLost(text) : text);
    forgetQueuedAfterError();
}

// After an error while a file was queued, which of the two failed is not
// told: the queued file is taken back, and opened afresh on a new pipeline
// when the window goes on to it.
void GstMediaDevice::Impl::forgetQueuedAfterError()
{
    if (!queued.isPending())
        return;
    queued.clear();
    spoiled = true;
}

// The queued file's first sample has left for the sink: from here on the
// device answers for it, as if it had been opened.
void GstMediaDevice::Impl::beginQueuedFile()
{
    const std::optional<uint64_t> at = bridge.takeStreamBegun();
    if (!at)
        return;
    std::optional<QueuedNextFile::Begun> begun = queued.takeBegun();
    if (!begun)
        return;
    spanStart = *at;
    spanMediaStart = 0;
    formerMediaFile = std::move(mediaFile);
    mediaFile = std::move(begun->file);
    fileName = openedFile = std::move(begun->path);
    currentUri = std::move(begun->uri);
    queuedStarted = true;
    ended = false;
    lastPosition = 0;
    length = readLength();
    numberMedia();
    queued.allow();
}
