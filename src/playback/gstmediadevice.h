#pragma once

#include "playback/mediadevice.h"
#include "playback/sinkblock.h"

#include <chrono>
#include <functional>
#include <memory>
#include <span>

// The media device on GStreamer: each media is decoded by a playbin of its
// own, in one fixed format, and played through one sound output that lives
// from the first play() to stop(), a failure of the output or the device's
// end, whatever the media; so a pick, Next or a change of format never opens
// another stream to the sound server, and open() waits for the decoder only.
// The caller's thread reads the pipelines' buses from inside the device's own
// calls, so no event loop is needed; state changes and seeks run on worker
// threads of the device's own, and no call waits for them longer than its
// bound. Only local regular files are played: a file that asks for the
// network or for other files (a streaming manifest named .mp3) fails to open.
// Sound goes to the given sink; video is never decoded. The file queued by the
// next-file source is decoded by the same playbin, right after the open media.
class GstMediaDevice : public MediaDevice {
public:
    // The longest the device keeps its caller waiting.
    struct Bounds {
        // open(), failures and the closing of what was open before included.
        std::chrono::milliseconds open{5000};
        // Any other call that changes the pipeline's state: play, pause,
        // stop, a seek, closing.
        std::chrono::milliseconds command{3000};
    };

    // audioSinkDescription is a gst-launch style description of the audio sink
    // ("fakesink sync=true" in tests); empty means the desktop's sound server
    // through pulsesink, or alsasink when there is none (AudioSinkSelector).
    // GStreamer is set up at the first open() (or by prepareInBackground()),
    // which raises EMCIDeviceError when it cannot be, and the sink is started
    // by play(), after which takeStartFailure() tells when it cannot start;
    // creating the device costs nothing at start-up.
    explicit GstMediaDevice(const QByteArray &audioSinkDescription = {});
    GstMediaDevice(const QByteArray &audioSinkDescription, const Bounds &bounds);
    // Returns at once: the open pipeline is let go on a thread of its own.
    ~GstMediaDevice() override;
    GstMediaDevice(const GstMediaDevice &) = delete;
    GstMediaDevice &operator=(const GstMediaDevice &) = delete;

    // Sets GStreamer up and loads what mp3 files need on a worker thread, so
    // that the first open() is quick; open() waits for it when it has not
    // finished. The listener's form also tells when it has ended.
    void prepareInBackground();
    void prepareInBackground(ReadyListener ready) override;

    void setFileName(const QByteArray &path) override;
    QByteArray fileName() const override;
    // Only regular files are opened (a FIFO or directory fails at once), and
    // GStreamer reads the very file that was checked. Returns within
    // Bounds::open; a pipeline that does not answer in time is left to finish
    // on its own and the next open builds a new one. Forgets a stream error
    // of the previous media that was not taken, and a file queued after it.
    void open() override;
    // Opens the file and builds its playbin now, and lets it preroll on a
    // worker, with nothing read from its bus; an open() of the same path
    // then takes it over and waits for nothing, provided the path still
    // names that file unchanged. The last two files asked for are kept.
    // Nothing is got ready before the background preparation has ended or
    // the first open, while pipelines are being let go, or while a fault is set.
    void prepare(const QByteArray &path) override;
    // play, pause, stop and setPosition return within Bounds::command; when
    // the pipeline does not answer in time they raise EMCIDeviceError and the
    // device is closed.
    void play() override;
    void pause() override;
    void stop() override;
    // Below trackLength() while playing; exactly trackLength() after the end
    // of stream or a stream error.
    int32_t position() override;
    // Clamped to 0..trackLength(); returns once the pipeline has settled there.
    void setPosition(int32_t ms) override;
    // Estimated from size and bit rate where the file states no duration.
    int32_t trackLength(int track = 0) override;
    // Counts successful opens, skipping 0.
    uint16_t deviceId() const override;
    void setVolume(int volume) override;
    void setOpeningVolume(int volume) override;
    void setReplayGain(ReplayGain mode) override;
    ReplayGain replayGain() const override;
    QString takeStreamError() override;
    // The output's start is bounded by Bounds::open.
    QString takeStartFailure() override;
    // An error posted by the audio sink with GStreamer's resource domain.
    bool outputLost() const override;
    // The source is asked on this device's thread, through its event loop,
    // while GStreamer waits for the answer at most 200 ms; without an event
    // loop running, nothing is queued.
    void setNextFileSource(NextFileSource source) override;
    bool takeQueuedStart() override;
    QString takeQueuedFailure() override;
    // The bus wakes the device's thread when a message arrives.
    void setNewsListener(NewsListener listener) override;
    TrackTags tags() override;

    // What a fakesink at the end of the audio sink description renders
    // (SinkBlock), for tests and benchmarks that listen to the output. Called
    // on a streaming thread when each block is played; set before the first open().
    using SinkBlock = ::SinkBlock;
    using SinkListener = ::SinkListener;
    void listenToSink(SinkListener listener);

    // Waits up to timeoutMs for the pipeline to reach PLAYING; true when it has.
    bool waitUntilPlaying(int timeoutMs);
    // Volume the pipeline plays at, 0.0 to 1.0 (0 when nothing is open).
    double outputVolume() const;

    // Pipelines that stopped answering and are still being let go, in this
    // process. At most maxAbandoned are: beyond it open() refuses, rather
    // than leave one more sound server connection and file behind.
    static int abandonedPipelines();
    static constexpr int maxAbandoned = 6;

    // For tests: faults the device meets, in the pipelines that open()
    // builds. Set before the first open().
    struct Faults {
        // Before each pipeline is built; what it throws fails the build.
        std::function<void()> beforeBuild;
        // On the worker, before each state change; may block.
        std::function<void()> beforeStateChange;
        // On the worker of a pipeline let go (a failed output too), before it is
        // taken to NULL; may block.
        std::function<void()> beforeTeardown;
        // On a streaming thread, before the queued file's type is read.
        std::function<void()> beforeQueuedRead;
        // When playbin adds the decoder of a file, before that decoder is
        // given its file: at an open on the worker, for a queued file on a
        // streaming thread while playbin switches to it; may block.
        std::function<void()> whileDecoderAdded;
        // Elements (a gst-launch description) that each media's decoded
        // sound passes last, before it leaves for the output.
        QByteArray decoderElements;
    };
    void setFaults(Faults faults);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
