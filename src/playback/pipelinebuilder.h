#pragma once

#include "core/ownedthread.h"
#include "playback/gsthandles.h"
#include "playback/mediadevice.h"
#include "playback/sinkblock.h"

#include <atomic>
#include <functional>
#include <memory>
#include <QByteArray>

// Builds the device's pipelines: a playbin for each media, which levels its
// sound by its ReplayGain, decodes it into float samples (OutputFormat) and
// hands it to an appsink (no video or subtitle decoding, and only local
// elements: LocalOnlyGuard), and the sound output, an appsrc in the format
// the track that opens it has, feeding a volume and the audio sink (the one
// given, or the desktop's sound server as AudioSinkSelector chooses it).
// Also loads the plugins mp3 files need ahead of the first build.
class PipelineBuilder {
public:
    // A playbin in NULL with no uri set.
    struct Pipeline {
        std::shared_ptr<GstElement> playbin;
        GstObjectPtr<GstBus> bus;
        // The bin around the decoder's end, owned by playbin.
        GstElement *audioSink = nullptr;
        // The appsink inside it.
        GstElement *decoded = nullptr;
        // The capsfilter in front of the appsink (OutputFormat).
        GstElement *format = nullptr;
        // The rgvolume inside it (ReplayGainLeveller).
        GstElement *leveller = nullptr;
    };
    // An output pipeline in NULL.
    struct Output {
        std::shared_ptr<GstElement> pipeline;
        GstObjectPtr<GstBus> bus;
        // Owned by the pipeline.
        GstElement *feed = nullptr;
        GstElement *volume = nullptr;
        GstElement *sinkBin = nullptr;
    };

    // sinkDescription as GstMediaDevice takes it; empty for the desktop's.
    explicit PipelineBuilder(const QByteArray &sinkDescription);
    // A warm-up still running is left to the reaper: it holds nothing of
    // this object's.
    ~PipelineBuilder();
    PipelineBuilder(const PipelineBuilder &) = delete;
    PipelineBuilder &operator=(const PipelineBuilder &) = delete;

    // For tests: elements the decoded sound passes last in the pipelines
    // built from now on.
    void setDecoderElements(const QByteArray &description) { m_decoderElements = description; }
    // Connected to the sinks of the pipelines built from now on.
    void listenToSink(SinkListener listener);
    // How the pipelines built from now on level their tracks.
    void setReplayGain(MediaDevice::ReplayGain mode) { m_replayGain = mode; }
    // Sets GStreamer up, loads the plugins of mp3 and chooses the desktop's
    // sink on a thread of its own,
    // unless it is already doing so; build() waits for it. `ended` is called
    // on that thread once isWarm() is true.
    void warmUpInBackground(std::function<void()> ended = {});
    // True once build() waits for nothing: the warm-up has ended, or a
    // pipeline was built.
    bool isWarm() const;
    // True once buildOutput() waits for nothing either: the sink is chosen.
    bool buildsOutputAtOnce() const;
    // Raises EMCIDeviceError when GStreamer lacks an element the pipeline needs.
    Pipeline build();
    // An output fed in `format` (raw float samples, OutputFormat). Raises
    // EMCIDeviceError when GStreamer lacks an element the output needs or the
    // sink description is not valid.
    Output buildOutput(const GstCaps *format);

private:
    QByteArray chosenSinkDescription();

    QByteArray m_sinkDescription;
    QByteArray m_decoderElements;
    SinkListener m_sinkListener;
    MediaDevice::ReplayGain m_replayGain = MediaDevice::ReplayGain::Track;
    // The desktop's sink, once chosen (on the warm-up's thread or at the first
    // build); read only after the warm-up has been joined.
    std::shared_ptr<QByteArray> m_chosenSink = std::make_shared<QByteArray>();
    OwnedThread m_warmUp;
    // Set by the warm-up's thread as its last step.
    std::shared_ptr<std::atomic<bool>> m_warmedUp = std::make_shared<std::atomic<bool>>(false);
    bool m_built = false;
};
