#include "playback/gstmediadevice.h"

#include "core/apperror.h"
#include "core/boundedworker.h"
#include "playback/devicetexts.h"
#include "playback/gsthandles.h"
#include "playback/gstmediadeviceimpl.h"
#include "playback/localmediafile.h"
#include "playback/localmediapolicy.h"
#include "playback/pipelinebuilder.h"
#include "playback/pipelinebus.h"
#include "playback/prerollfacts.h"
#include "playback/queuednextfile.h"
#include "playback/replaygainleveller.h"
#include "playback/tracktagreader.h"

#include <gst/gst.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;
using Deadline = Clock::time_point;

} // namespace

void GstMediaDevice::Impl::setVolume(int volume)
{
    openingVolume = std::clamp(volume, 0, 1000);
    if (outputLevel)
        g_object_set(outputLevel, "volume", openingVolume / 1000.0, nullptr);
}

void GstMediaDevice::Impl::pumpBuses()
{
    bus.pump();
    if (output)
        outputBus.pump();
}

GstMediaDevice::GstMediaDevice(const QByteArray &audioSinkDescription)
    : GstMediaDevice(audioSinkDescription, Bounds{})
{}

GstMediaDevice::GstMediaDevice(const QByteArray &audioSinkDescription, const Bounds &bounds)
    : m_impl(std::make_unique<Impl>(audioSinkDescription, bounds))
{}

void GstMediaDevice::setFaults(Faults faults)
{
    m_impl->queued.setReadFault(faults.beforeQueuedRead);
    m_impl->builder.setDecoderElements(faults.decoderElements);
    m_impl->faults = std::move(faults);
}

void GstMediaDevice::prepareInBackground()
{
    prepareInBackground({});
}

void GstMediaDevice::prepareInBackground(ReadyListener ready)
{
    if (m_impl->playbin)
        return;
    if (!ready) {
        m_impl->builder.warmUpInBackground();
        return;
    }
    const std::shared_ptr<Impl::WarmUpTeller> teller = m_impl->warmUpTeller;
    teller->receiver = &m_impl->warmUpReceiver;
    m_impl->builder.warmUpInBackground([teller, ready = std::move(ready)] {
        const std::lock_guard lock(teller->mutex);
        if (teller->receiver)
            QMetaObject::invokeMethod(teller->receiver, ready, Qt::QueuedConnection);
    });
}

// The pipeline goes to NULL on its worker's thread, which the reaper then
// owns: the caller waits neither for the sound output to let go nor for the
// streaming threads to stop. Nothing it plays reaches the sink's listener
// from here on.
GstMediaDevice::~GstMediaDevice()
{
    Impl &d = *m_impl;
    {
        const std::lock_guard lock(d.warmUpTeller->mutex);
        d.warmUpTeller->receiver = nullptr;
    }
    d.queued.detach();
    d.dropQueuedFile();
    {
        const std::lock_guard lock(d.sinkGate->mutex);
        d.sinkGate->listener = nullptr;
    }
    d.letAllPreparedGo();
    if (d.playbin)
        d.dropPipeline();
    d.dropOutput();
}

void GstMediaDevice::setFileName(const QByteArray &path)
{
    m_impl->fileName = path;
}

QByteArray GstMediaDevice::fileName() const
{
    return m_impl->fileName;
}

void GstMediaDevice::open()
{
    Impl &d = *m_impl;
    const Deadline deadline = Clock::now() + d.bounds.open;
    d.closeMediaAside(deadline);
    d.openedFile = d.fileName;
    // Refuse anything but a regular file before GStreamer sees it (filesrc
    // would block for ever opening a FIFO that has no writer), and give
    // GStreamer the descriptor that was checked rather than the name.
    auto file = std::make_shared<const LocalMediaFile>(d.openedFile);
    const std::optional<Impl::Change> requested = d.takeOverPrepared(*file);
    if (!requested)
        d.startOpening(std::move(file), deadline);

    const QString failure = d.preroll(deadline, requested);
    if (!failure.isEmpty())
        d.failOpen(failure, deadline);
    gint audioStreams = 0;
    g_object_get(d.playbin.get(), "n-audio", &audioStreams, nullptr);
    if (audioStreams <= 0 && !PrerollFacts::sinkHasSound(d.audioSink))
        d.failOpen(DeviceTexts::noAudioStream(), deadline);

    d.mode = Impl::Mode::Stopped;
    d.length = d.readLength();
    d.lastPosition = 0;
    d.numberMedia();
    d.followOpenedFormat();
    // The output plays on with this media; its first sample plays at the opening volume.
    d.restartOutput(0);
    d.queued.allow();
}

// The decoder runs ahead of the output, as far as the output's queue and
// the decoder's own let it; the output plays what it is fed.
void GstMediaDevice::play()
{
    Impl &d = *m_impl;
    if (d.mode == Impl::Mode::Closed)
        return;
    d.pumpBuses();
    // Paused, the output's clock and its sink may have parted: the clock ran
    // on while the sink waited (the first Play on a sink still asleep in a
    // long block) or the card's clock drifted from it. Back in PLAYING the
    // sink would take the difference for sound come late and drop it, and
    // the rest of the track with it; so the output starts again from where
    // the sound stood, as after a seek.
    if (d.mode == Impl::Mode::Paused && !d.streamFailed && !d.decoderFailed && !d.ended)
        setPosition(d.lastPosition);
    if (d.refeed && !d.streamFailed)
        d.seekDecoder(d.lastPosition);
    d.refeed = false;
    // A decoder that failed has handed over all it will.
    if (!d.decoderFailed)
        d.changeState(Impl::Target::Playing);
    d.startOutput();
    d.mode = Impl::Mode::Playing;
}

// Pausing corks the output's stream; the decoder waits, its queue full.
void GstMediaDevice::pause()
{
    Impl &d = *m_impl;
    if (d.mode == Impl::Mode::Playing) {
        d.lastPosition = position();
        // An output asked to pause is not waited for to play.
        if (d.outputStartAnswerCame)
            d.endOutputStart();
        d.changeOutputState(Impl::Target::Paused);
        d.mode = Impl::Mode::Paused;
    } else if (d.mode == Impl::Mode::Paused) {
        play();
    }
}

// The output and its stream close; the decoder keeps its place, and what
// the output had not played yet is fed again at the next play().
void GstMediaDevice::stop()
{
    Impl &d = *m_impl;
    if (d.mode != Impl::Mode::Playing && d.mode != Impl::Mode::Paused)
        return;
    // Media that ended with an error has stopped already; a pipeline that met
    // it while a file was queued may refuse to pause.
    if (!d.streamFailed) {
        d.lastPosition = position();
        // playbin switches to a queued file on a streaming thread and refuses
        // to pause meanwhile; the file is taken back first, and the media, which
        // its decoder may have left already, is prerolled afresh.
        if (!d.decoderFailed) {
            if (d.dropQueuedFile())
                d.restartMedia();
            else
                d.changeState(Impl::Target::Paused);
        }
        d.refeed = true;
    }
    d.dropOutput();
    d.mode = Impl::Mode::Stopped;
}

int32_t GstMediaDevice::position()
{
    Impl &d = *m_impl;
    if (d.mode == Impl::Mode::Closed)
        return 0;
    d.pumpBuses();
    if (d.ended)
        return d.length;
    if (const std::optional<int32_t> at = d.queryPosition())
        d.lastPosition = *at;
    // Some streams (mpg) run on past the length they state, and an estimated
    // length can be short; only the end of stream counts as the end.
    if (d.length > 0 && d.lastPosition >= d.length)
        return d.length - 1;
    return d.lastPosition;
}

void GstMediaDevice::setPosition(int32_t ms)
{
    Impl &d = *m_impl;
    if (d.mode == Impl::Mode::Closed)
        return;
    d.bus.pump();
    ms = std::max(ms, 0);
    if (d.length > 0)
        ms = std::min(ms, d.length);

    d.seekDecoder(ms);
    d.mode = Impl::Mode::Stopped;
    d.refeed = false;
    d.restartOutput(ms);
    d.queued.allow();
}

// Moves the decoder to `ms` and leaves it paused there, with nothing of
// the old point left in it.
void GstMediaDevice::Impl::seekDecoder(int32_t ms)
{
    Impl &d = *this;
    d.bridge.hold();
    // Elements that met an error stay stopped, and a file queued after the
    // media would follow it from any point: start the media afresh, bounded
    // like an open.
    const bool queuedBehind = d.dropQueuedFile();
    if (d.streamFailed || d.decoderFailed || queuedBehind)
        d.restartMedia();
    else
        d.changeState(Impl::Target::Paused);
    d.bus.pump();

    const Deadline deadline = Clock::now() + d.bounds.command;
    d.asyncDone = false;
    bool accepted = false;
    if (!d.requestSeek(ms, deadline, accepted))
        d.failCommand(d.bounds.command);
    if (!accepted)
        throw EMCIDeviceError(DeviceTexts::seekFailure(d.openedFile));
    d.ended = false;
    // The flushing seek prerolls again; position() answers the new point
    // only once that is done.
    d.bus.waitFor(deadline, [&d] { return d.streamFailed || d.settled(true); });
    d.bridge.restartDecoder();
    d.lastPosition = ms;
}

int32_t GstMediaDevice::trackLength(int track)
{
    Impl &d = *m_impl;
    if (d.mode == Impl::Mode::Closed || track != 0)
        return 0;
    d.bus.pump();
    return d.length;
}

uint16_t GstMediaDevice::deviceId() const
{
    return m_impl->deviceId;
}

void GstMediaDevice::setVolume(int volume)
{
    if (m_impl->mode != Impl::Mode::Closed)
        m_impl->setVolume(volume);
}

void GstMediaDevice::setOpeningVolume(int volume)
{
    m_impl->openingVolume = std::clamp(volume, 0, 1000);
}

// The open media's leveller follows at once where it can; media got ready
// ahead levelled their first sound already, and are got ready again.
void GstMediaDevice::setReplayGain(ReplayGain mode)
{
    Impl &d = *m_impl;
    d.replayGain = mode;
    d.builder.setReplayGain(mode);
    d.letAllPreparedGo();
    if (d.leveller)
        ReplayGainLeveller::setMode(d.leveller, mode);
}

MediaDevice::ReplayGain GstMediaDevice::replayGain() const
{
    return m_impl->replayGain;
}

void GstMediaDevice::setNextFileSource(NextFileSource source)
{
    m_impl->queued.setSource(std::move(source));
}

void GstMediaDevice::listenToSink(SinkListener listener)
{
    const std::shared_ptr<Impl::SinkGate> gate = m_impl->sinkGate;
    {
        const std::lock_guard lock(gate->mutex);
        gate->listener = std::move(listener);
    }
    m_impl->builder.listenToSink([gate](const SinkBlock &block) {
        const std::lock_guard lock(gate->mutex);
        if (gate->listener)
            gate->listener(block);
    });
}

void GstMediaDevice::setNewsListener(NewsListener listener)
{
    m_impl->bus.setNewsListener(listener);
    m_impl->outputBus.setNewsListener(listener);
    m_impl->newsListener = std::move(listener);
}

bool GstMediaDevice::takeQueuedStart()
{
    Impl &d = *m_impl;
    if (d.mode != Impl::Mode::Closed)
        d.pumpBuses();
    return std::exchange(d.queuedStarted, false);
}

QString GstMediaDevice::takeQueuedFailure()
{
    Impl &d = *m_impl;
    if (d.mode == Impl::Mode::Closed)
        return {};
    d.pumpBuses();
    d.giveUpSilentQueuedFile();
    if (!d.ended)
        return {};
    return d.queued.takeFailure();
}

MediaDevice::TrackTags GstMediaDevice::tags()
{
    if (m_impl->mode == Impl::Mode::Closed)
        return {};
    return TrackTagReader::tagsOf(m_impl->playbin.get());
}

QString GstMediaDevice::takeStreamError()
{
    Impl &d = *m_impl;
    if (d.mode != Impl::Mode::Closed)
        d.pumpBuses();
    return std::exchange(d.streamError, QString());
}

bool GstMediaDevice::outputLost() const
{
    return m_impl->outputFailed;
}

bool GstMediaDevice::waitUntilPlaying(int timeoutMs)
{
    Impl &d = *m_impl;
    if (d.mode == Impl::Mode::Closed || !d.output)
        return false;
    const auto playing = [&d] {
        if (!d.output)
            return false;
        GstState current = GST_STATE_NULL;
        GstState pending = GST_STATE_NULL;
        gst_element_get_state(d.output.get(), &current, &pending, 0);
        return d.outputPlaying && current == GST_STATE_PLAYING && pending == GST_STATE_VOID_PENDING;
    };
    const Deadline deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    return d.outputBus.waitFor(deadline, [&] {
        d.bus.pump();
        return d.streamFailed || !d.output || playing();
    }) && playing();
}

double GstMediaDevice::outputVolume() const
{
    if (m_impl->mode == Impl::Mode::Closed)
        return 0.0;
    if (!m_impl->outputLevel)
        return m_impl->openingVolume / 1000.0;
    gdouble volume = 0.0;
    g_object_get(m_impl->outputLevel, "volume", &volume, nullptr);
    return volume;
}
