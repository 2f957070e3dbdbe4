#pragma once

#include "core/boundedworker.h"
#include "playback/gsthandles.h"
#include "playback/gstmediadevice.h"
#include "playback/pipelinebuilder.h"
#include "playback/pipelinebus.h"
#include "playback/queuednextfile.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <QByteArray>
#include <QString>

class LocalMediaFile;

// The media device's state, shared by the sources that make up the device:
// its commands and opens (gstmediadevice.cpp), what the bus tells it
// (gstmediadevicebus.cpp), and the making, state requests and queries of its
// playbin (gstmediadevicepipeline.cpp).
struct GstMediaDevice::Impl {
    using Clock = std::chrono::steady_clock;
    using Deadline = Clock::time_point;

    enum class Mode { Closed, Stopped, Playing, Paused };
    // The states the device asks playbin for, and how playbin answers.
    enum class Target { Null, Paused, Playing };
    enum class Change { Failure, Success, Async, NoPreroll };

    Impl(const QByteArray &sinkDescription, const GstMediaDevice::Bounds &bounds)
        : bounds(bounds), builder(sinkDescription)
    {}

    GstMediaDevice::Bounds bounds;
    GstMediaDevice::Faults faults;
    // The sink's listener, cut off when the device goes while its last
    // pipeline is still on its way to NULL.
    struct SinkGate {
        std::mutex mutex;
        GstMediaDevice::SinkListener listener;
    };
    std::shared_ptr<SinkGate> sinkGate = std::make_shared<SinkGate>();
    PipelineBuilder builder;

    // Made at the first open, so that starting the program costs no GStreamer
    // set-up, and again after a pipeline that stopped answering was abandoned.
    std::shared_ptr<GstElement> playbin;
    PipelineBus bus{[this](GstMessage *message) { handle(message); }};
    // The bin around the sink, owned by playbin; errors from a sink inside it
    // while opening mean the sound output could not start.
    GstElement *audioSink = nullptr;
    // Runs every state change and seek of playbin.
    std::unique_ptr<BoundedWorker> worker;
    // The descriptor GStreamer reads the media through; kept while it may.
    std::shared_ptr<const LocalMediaFile> mediaFile;

    QByteArray fileName;
    QByteArray openedFile;
    // The URI playbin reads the open media from.
    QByteArray currentUri;
    Mode mode = Mode::Closed;
    int openingVolume = 1000;

    // Made on the device's thread: the window's answer to "what comes next"
    // is asked for through its event loop.
    QueuedNextFile queued;
    bool queuedStarted = false;
    // Just after a queued file began, playbin may still answer positions of
    // the media before it; those are not taken until it answers one that fits.
    std::optional<Deadline> queuedStartAt;
    // After an error while a file was queued, playbin keeps going back to
    // that file whatever it is told: a new pipeline replaces it.
    bool spoiled = false;
    // While set, an error on the bus is the result of open() (or of a restart
    // after a stream error) rather than a failure during playback.
    bool opening = false;
    bool asyncDone = false;
    bool ended = false;
    bool streamFailed = false;
    // The stream failed in the sound output: the pipeline holds a connection
    // to an output that is gone, and the next open builds a new one.
    bool outputFailed = false;
    QString openError;
    // Set while opening a file whose type only refused elements take in.
    QByteArray refusedType;
    QString streamError;
    // playbin said it reached PLAYING, and has not left it since.
    bool playbinPlaying = false;
    int32_t length = 0;
    int32_t lastPosition = 0;
    uint16_t deviceId = 0;
    uint16_t lastDeviceId = 0;

    void handle(GstMessage *message);
    void handleError(GstMessage *message);
    void beginQueuedFile();
    void dropQueuedFile();
    bool fitsQueuedStart(int32_t ms);
    void setVolume(int volume);
    bool settled(bool needAsyncDone) const;
    bool requestState(Target target, Deadline deadline, Change &result);
    bool requestSeek(int32_t ms, Deadline deadline, bool &accepted);
    QString preroll(Deadline deadline);
    int32_t readLength() const;
    void refreshLength();
    // Where playbin is in the open media; empty when it does not say.
    std::optional<int32_t> queryPosition() const;
    void createPipeline();
    void rebuildPipeline();
    void abandonPipeline(std::chrono::milliseconds linger = {});
    void dropPipeline(std::chrono::milliseconds linger = {});
    void closeMedia(Deadline deadline);
    void closeMediaAside(Deadline deadline);
    void forgetMedia();
    void numberMedia();
    void changeState(Target target);
    void restartMedia();
    [[noreturn]] void failOpen(const QString &reason, Deadline deadline);
    [[noreturn]] void failCommand(std::chrono::milliseconds bound);
};
