#pragma once

#include "core/boundedworker.h"
#include "playback/audiobridge.h"
#include "playback/gsthandles.h"
#include "playback/gstmediadevice.h"
#include "playback/pipelinebuilder.h"
#include "playback/pipelinebus.h"
#include "playback/queuednextfile.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <QByteArray>
#include <QString>
#include <QTimer>
#include <vector>

class LocalMediaFile;

// The media device's state, shared by the sources that make up the device:
// its commands (gstmediadevice.cpp), the preroll, closing and restart of the
// open media (gstmediadevicemedia.cpp), what the buses tell it
// (gstmediadevicebus.cpp), the making, state requests and queries of its
// playbin (gstmediadevicepipeline.cpp) and of its sound output
// (gstmediadeviceoutput.cpp).
//
// Who owns what: a field without a note of its own belongs to the device's
// thread, the one that made the device. Only its calls, and the bus handlers
// its event loop runs, read or write such a field. A job posted to a worker,
// and a handler on a streaming thread, gets what it needs as values or shared
// pointers captured when it is posted, never the Impl itself; what such a
// thread shares with the device thread says how (a mutex, an atomic, a future).
struct GstMediaDevice::Impl {
    using Clock = std::chrono::steady_clock;
    using Deadline = Clock::time_point;

    enum class Mode { Closed, Stopped, Playing, Paused };
    // The states the device asks playbin for, and how playbin answers.
    enum class Target { Null, Paused, Playing };
    enum class Change { Failure, Success, Async, NoPreroll };

    Impl(const QByteArray &sinkDescription, const GstMediaDevice::Bounds &bounds)
        : bounds(bounds), builder(sinkDescription)
    {
        outputStartBound.setSingleShot(true);
        outputStartBound.setTimerType(Qt::PreciseTimer);
        QObject::connect(&outputStartBound, &QTimer::timeout, [this] { outputStartTimedOut(); });
    }

    // Set before the first open; workers get copies of the faults they run.
    GstMediaDevice::Bounds bounds;
    GstMediaDevice::Faults faults;
    // The sink's listener, cut off when the device goes while its last
    // pipeline is still on its way to NULL. Shared with the sink's streaming
    // thread, which calls the listener holding `mutex`; the device's thread
    // sets and clears it under the same mutex.
    struct SinkGate {
        std::mutex mutex;
        GstMediaDevice::SinkListener listener;
    };
    std::shared_ptr<SinkGate> sinkGate = std::make_shared<SinkGate>();
    PipelineBuilder builder;

    // Made at the first open, so that starting the program costs no GStreamer
    // set-up, and again after a pipeline that stopped answering was abandoned.
    // The pointer is the device thread's; worker jobs hold copies of it.
    std::shared_ptr<GstElement> playbin;
    PipelineBus bus{[this](GstMessage *message) { handle(message); }};
    // The bin around the decoder's appsink, owned by playbin. These pointers
    // are the device thread's; the elements lock themselves for the streaming threads.
    GstElement *audioSink = nullptr;
    GstElement *decoded = nullptr;
    GstElement *decodedFormat = nullptr;
    GstElement *leveller = nullptr;
    MediaDevice::ReplayGain replayGain = MediaDevice::ReplayGain::Track;
    // Runs every state change and seek of playbin; the device's thread owns,
    // stops and joins it.
    std::unique_ptr<BoundedWorker> worker;
    // The last playbin dropped is in NULL once this is ready: made ready by
    // the worker that takes it there, waited on by the device's thread.
    std::shared_future<void> formerTeardown;
    // The descriptor GStreamer reads the media through; kept while it may.
    std::shared_ptr<const LocalMediaFile> mediaFile;

    // The sound output: made at the first play(), it plays every media
    // opened after it on one stream, until stop(), a failure of its own or
    // the device's end.
    std::shared_ptr<GstElement> output;
    PipelineBus outputBus{[this](GstMessage *message) { handleOutput(message); }};
    GstElement *outputFeed = nullptr;
    // The format the output was made in (OutputFormat).
    GstCapsPtr outputFormat;
    GstElement *outputLevel = nullptr;
    // The bin around the audio sink; errors from a sink inside it are the output's.
    GstElement *outputSink = nullptr;
    // Runs every state change and flush of the output; the device's thread
    // owns, stops and joins it.
    std::unique_ptr<BoundedWorker> outputWorker;
    // An output in another format than the media's, emptied, whose stream
    // stays open until the next output plays: a sink with no stream asking
    // for a short latency (a null sink nobody records) sleeps in long blocks,
    // and the next stream would wait for the block to end.
    std::shared_ptr<GstElement> retiredOutput;
    std::unique_ptr<BoundedWorker> retiredWorker;
    // Connected and let go on the device's thread; what it shares with the
    // decoder's and the output's streaming threads it guards itself.
    AudioBridge bridge;
    // The output said it reached PLAYING, and has not left it since.
    bool outputPlaying = false;
    // The output was flushed for another media or point since it first played.
    bool outputFlushed = false;
    // Set while the output's worker waits for the server to play the end of
    // the output's stream (drainOutput); the worker stops waiting once it is
    // set true, and the output's next command sets it so.
    std::shared_ptr<std::atomic<bool>> drainCancelled;
    uint64_t drains = 0;
    // The output was asked to play on its worker and does not play yet: an
    // error on its bus before the sink's answer means it could not start.
    // The timer ends the wait at the open's bound, a server that never
    // answers included (also one that stops after the connection was made).
    bool outputStarting = false;
    QString outputStartError;
    Deadline outputStartDeadline;
    bool outputStartAnswerCame = false;
    QTimer outputStartBound;
    // The end of the warm-up is told on the device's thread through this
    // object; the warm-up's thread, which may outlive the device, finds it
    // cleared under the mutex once the device goes.
    struct WarmUpTeller {
        std::mutex mutex;
        QObject *receiver = nullptr;
    };
    QObject warmUpReceiver;
    std::shared_ptr<WarmUpTeller> warmUpTeller = std::make_shared<WarmUpTeller>();
    // Why the output could not start, for the caller of play(); taken once.
    QString outputStartFailure;
    // The caller's news listener, for what the device itself finds out.
    GstMediaDevice::NewsListener newsListener;
    // The output failed: it is let go at the next command that needs it.
    bool outputSpoiled = false;
    // The output was made while nothing played and asked to connect to the
    // sound server (READY), in no format yet and with no stream on the
    // server: play() gives it the media's format and starts it. Failed: its
    // connection could not be made, and play() makes another output.
    bool outputReadied = false;
    bool outputReadyFailed = false;
    // The starting output is the one got ready ahead: its connection may have
    // gone meanwhile (the server went away and came back), which only its
    // start tells; it counts as started once it plays.
    bool outputFromReady = false;
    // Sound fed to the output from its time spanStart (ns) on is the open
    // media's from spanMediaStart (ms) on.
    uint64_t spanStart = 0;
    int32_t spanMediaStart = 0;
    // stop() let the output go with what it held: play() feeds it again from
    // lastPosition.
    bool refeed = false;

    QByteArray fileName;
    QByteArray openedFile;
    // The URI playbin reads the open media from.
    QByteArray currentUri;
    Mode mode = Mode::Closed;
    int openingVolume = 1000;

    // Made on the device's thread: the window's answer to "what comes next"
    // is asked for through its event loop. The slot the streaming thread
    // fills is guarded by its own mutex (QueuedNextFile::Slot).
    QueuedNextFile queued;
    // A queued file taken back, and the media a queued file followed, while
    // playbin may still read them by their descriptors' paths.
    std::shared_ptr<const LocalMediaFile> queuedLeftover;
    std::shared_ptr<const LocalMediaFile> formerMediaFile;
    bool queuedStarted = false;
    // Since when the output has waited for a queued file's first sample
    // while playbin asks for the file after it (giveUpSilentQueuedFile).
    std::optional<Clock::time_point> silentQueuedSince;
    // After an error while a file was queued, playbin keeps going back to
    // that file whatever it is told: a new pipeline replaces it.
    bool spoiled = false;
    // While set, an error on the bus is the result of open() (or of a restart
    // after a stream error) rather than a failure during playback.
    bool opening = false;
    bool asyncDone = false;
    bool ended = false;
    bool streamFailed = false;
    // The decoder met an error while the output still had sound of the media
    // to play: the error is the media's once that has been heard.
    bool decoderFailed = false;
    QString decoderError;
    // The stream failed in the sound output: the pipeline holds a connection
    // to an output that is gone, and the next open builds a new one.
    bool outputFailed = false;
    QString openError;
    // Set while opening a file whose type only refused elements take in.
    QByteArray refusedType;
    QString streamError;
    int32_t length = 0;
    int32_t lastPosition = 0;
    uint16_t deviceId = 0;
    uint16_t lastDeviceId = 0;

    // A media got ready ahead of its open: its file opened and checked, its
    // playbin built and asked on a worker of its own to preroll, its bus
    // left unread until open() takes it over.
    struct Prepared {
        QByteArray path;
        std::shared_ptr<const LocalMediaFile> file;
        QByteArray uri;
        PipelineBuilder::Pipeline pipeline;
        std::unique_ptr<BoundedWorker> worker;
        // The rest of Prepared is the device thread's; `worker` is owned,
        // stopped and joined by it. How playbin answered the request for
        // PAUSED, once it has: stored by that worker, read by the device's thread.
        std::shared_ptr<std::atomic<Change>> answer =
            std::make_shared<std::atomic<Change>>(Change::Failure);
        // playbin read all of it while prerolling and asked for a follower,
        // which nobody was there to name: it is not taken over. Set on the
        // streaming thread that asked, read by the device's thread.
        std::shared_ptr<std::atomic<bool>> readWhole = std::make_shared<std::atomic<bool>>(false);
        unsigned long readWholeHandler = 0;
    };
    static constexpr size_t kPreparedKept = 2;
    // While this many pipelines are being let go, the next is closed before
    // an open goes on, and nothing is got ready ahead.
    static constexpr int kClosingAside = 3;
    std::vector<std::unique_ptr<Prepared>> prepared;

    // What a worker lets go of; counted (abandonedPipelines) until the
    // pipeline and its file are gone. Made on the device's thread, then the
    // worker's alone.
    struct LetGo {
        LetGo();
        ~LetGo();
        LetGo(const LetGo &) = delete;
        LetGo &operator=(const LetGo &) = delete;
        std::shared_ptr<GstElement> pipeline;
        std::shared_ptr<const LocalMediaFile> file;
        std::shared_ptr<const LocalMediaFile> queuedFile;
        std::shared_ptr<const LocalMediaFile> formerFile;
    };
    // Asks `worker` to take `element` to the target state, waiting for the
    // call until the deadline; false when it has not returned by then.
    static bool requestStateOf(GstElement *element, BoundedWorker &worker,
                               const std::function<void()> &fault, Target target, Deadline deadline,
                               Change &result);

    // A GstStateChangeReturn as the device counts it.
    static Change changeOf(int answer);

    void handle(GstMessage *message);
    void handleError(GstMessage *message);
    void handleOutput(GstMessage *message);
    void handleOutputError(GstMessage *message);
    void failStream(const QString &text);
    void forgetQueuedAfterError();
    void beginQueuedFile();
    bool dropQueuedFile();
    void giveUpSilentQueuedFile();
    void keepQueuedFileOpen();
    void setVolume(int volume);
    void pumpBuses();
    bool settled(bool needAsyncDone) const;
    bool requestState(Target target, Deadline deadline, Change &result);
    bool requestOutputState(Target target, Deadline deadline, Change &result);
    bool requestSeek(int32_t ms, Deadline deadline, bool &accepted);
    // requested: how playbin answered a request for PAUSED made already.
    QString preroll(Deadline deadline, std::optional<Change> requested = std::nullopt);
    int32_t readLength() const;
    void refreshLength();
    // Where playbin is in the open media; empty when it does not say.
    std::optional<int32_t> queryPosition() const;
    void createPipeline();
    void install(PipelineBuilder::Pipeline built, std::unique_ptr<BoundedWorker> itsWorker);
    void prepare(const QByteArray &path);
    std::optional<Change> takeOverPrepared(const LocalMediaFile &file);
    void letGo(std::unique_ptr<Prepared> media) const;
    void letAllPreparedGo();
    void rebuildPipeline();
    void abandonPipeline();
    void dropPipeline();
    // Ready once the pipeline is in NULL.
    std::shared_future<void> takeToNullOn(BoundedWorker &on, std::shared_ptr<LetGo> letGo) const;
    void createOutput();
    void buildOutputPipeline(GstCapsPtr format);
    void feedOutput();
    void readyOutput();
    // A readied output, in the open media's format, fed; false when it failed.
    bool takeReadiedOutput();
    void dropOutput();
    std::unique_ptr<BoundedWorker> letOutputGo();
    void retireOutput();
    void forgetOutput();
    void dropRetiredOutput();
    void startOutput();
    void beginOutputStart();
    static bool isOutputStartAnswer(GstMessage *message);
    void outputStartAnswered(GstMessage *message);
    void failOutputStart(const QString &reason);
    void outputStartFailed();
    void startAfreshAfterStaleOutput();
    void outputStartTimedOut();
    // Why the output could not start, once; looks at the bus and the bound first.
    QString takeOutputStartFailure();
    void endOutputStart();
    // The output rendered the end of its stream: once the server has played
    // it, the stream is corked and the media has ended (handleOutput).
    void drainOutput();
    void stopDraining();
    void endOutput(GstMessage *drained);
    static bool isDrained(GstMessage *message);
    // Asks the output for target and returns at once.
    void changeOutputState(Target target);
    void restartOutput(int32_t mediaMs);
    // Once a media is opened: the output plays in its format from now on.
    void followOpenedFormat();
    void seekDecoder(int32_t ms);
    void startOpening(std::shared_ptr<const LocalMediaFile> file, Deadline deadline);
    void closeMedia(Deadline deadline);
    void closeMediaAside(Deadline deadline);
    void forgetMedia();
    void numberMedia();
    void changeState(Target target);
    void restartMedia();
    [[noreturn]] void failOpen(const QString &reason, Deadline deadline);
    [[noreturn]] void failCommand(std::chrono::milliseconds bound);
};
