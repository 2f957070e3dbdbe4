#include "core/apperror.h"
#include "playback/devicetexts.h"
#include "playback/gstmediadeviceimpl.h"
#include "playback/localmediafile.h"
#include "playback/localonlyguard.h"
#include "playback/outputformat.h"
#include "playback/queuednextfile.h"

#include <gst/gst.h>

#include <algorithm>
#include <optional>
#include <utility>

// The open media's way in and out: its preroll, closing and restart, and
// the queued file the device takes back or gives up.

namespace {

using Clock = std::chrono::steady_clock;
using Deadline = Clock::time_point;

// How long a sink may still take to preroll on sound that left the decoder
// before it reached the end of the media.
constexpr std::chrono::milliseconds kSoundOnItsWay{200};

} // namespace

// Takes back a file queued but not begun, so that the open media can be
// played again from any point; the pipeline must be restarted for that.
// playbin may be opening it already, by the path of its descriptor: that
// descriptor stays open until playbin has stopped or is let go, so that the
// path never names another file meanwhile. True when playbin had been given
// a file: it may be switching to it still, on a streaming thread.
bool GstMediaDevice::Impl::dropQueuedFile()
{
    std::shared_ptr<const LocalMediaFile> handed = queued.drop();
    if (!handed)
        return false;
    queuedLeftover = std::move(handed);
    return true;
}

// A file handed to playbin keeps its descriptor, and so its path, until
// playbin has stopped or is let go.
void GstMediaDevice::Impl::keepQueuedFileOpen()
{
    if (std::optional<QueuedNextFile::Begun> begun = queued.takeBegun())
        queuedLeftover = std::move(begun->file);
}

// A queued file read whole without a sample never begins: its follower's
// ask waits for that, and the media before it, all played, would seem to
// play on at its end for as long as that ask may wait. Once the output has
// waited a while with nothing of it, the queued file is given up as silent,
// and the media ends.
void GstMediaDevice::Impl::giveUpSilentQueuedFile()
{
    if (!queued.isPending() || !queued.isAsking() || !bridge.waitsForNextStream()) {
        silentQueuedSince.reset();
        return;
    }
    const Clock::time_point now = Clock::now();
    if (!silentQueuedSince) {
        silentQueuedSince = now;
        return;
    }
    if (now - *silentQueuedSince < kSoundOnItsWay)
        return;
    silentQueuedSince.reset();
    std::optional<QueuedNextFile::Begun> begun = queued.takeBegun();
    if (!begun)
        return;
    // playbin may read it still, by its descriptor's path.
    queuedLeftover = std::move(begun->file);
    queued.fail(DeviceTexts::openFailure(begun->path, DeviceTexts::noSound()));
}

// Takes the pipeline (in NULL, with its uri set) to PAUSED and waits, until
// the deadline, for it to preroll. Returns why it failed, empty on success. A
// pipeline whose state change does not return in time is abandoned.
QString GstMediaDevice::Impl::preroll(Deadline deadline, std::optional<Change> requested)
{
    const Deadline start = Clock::now();
    opening = true;
    asyncDone = false;
    openError.clear();
    refusedType.clear();
    Change result = requested.value_or(Change::Failure);
    if (!requested && !requestState(Target::Paused, deadline, result)) {
        abandonPipeline();
        return DeviceTexts::notAnswering(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - start));
    }
    bool done = false;
    bool readWhole = false;
    if (result == Change::Failure) {
        // The element that failed posts its error at once or very soon after.
        bus.waitFor(std::min(deadline, Clock::now() + std::chrono::milliseconds(100)),
                    [this] { return !openError.isEmpty(); });
    } else {
        const bool async = result == Change::Async;
        const auto answered = [&] { return !openError.isEmpty() || settled(async); };
        done = bus.waitFor(deadline, [&] { return answered() || queued.isAsking(); });
        if (!answered() && queued.isAsking()) {
            // playbin read the whole media and asks for its follower, which
            // waits for the open: the sink can only preroll on sound still
            // on its way to it, never on the end of stream behind the ask.
            readWhole = true;
            done = bus.waitFor(std::min(deadline, Clock::now() + kSoundOnItsWay), answered);
        }
    }
    if (!openError.isEmpty())
        bus.pump(); // what led to the error may come just after it
    opening = false;
    if (const LocalOnlyGuard *guard = LocalOnlyGuard::of(playbin.get());
        guard && !guard->refusedFactory().isEmpty())
        return DeviceTexts::refusedElement(guard->refusedFactory());
    if (!refusedType.isEmpty())
        return DeviceTexts::refusedType(refusedType);
    if (!openError.isEmpty())
        return openError;
    if (result == Change::Failure)
        return DeviceTexts::startFailed();
    if (!done)
        return readWhole ? DeviceTexts::noSound() : DeviceTexts::startTooLate();
    return {};
}

// Lets a pipeline that stopped answering go: the worker's thread keeps it,
// and the file it reads, until the call it is stuck in returns, then takes
// it to NULL and releases both. The device is closed and builds a new
// pipeline at the next open.
void GstMediaDevice::Impl::abandonPipeline()
{
    dropQueuedFile();
    dropPipeline();
    mediaFile.reset();
    forgetMedia();
}

// Takes the pipeline back to NULL, or abandons it when that takes past the deadline.
void GstMediaDevice::Impl::closeMedia(Deadline deadline)
{
    dropQueuedFile();
    if (playbin) {
        Change result = Change::Failure;
        if (!requestState(Target::Null, deadline, result)) {
            abandonPipeline();
            return;
        }
        queuedLeftover.reset();
        formerMediaFile.reset();
        // Whatever the old media left on the bus no longer concerns anyone.
        bus.flush();
        if (spoiled)
            dropPipeline();
    }
    mediaFile.reset();
    forgetMedia();
}

// Closes the open media for the next open without waiting for its pipeline:
// its streaming threads may take a while to stop, so the pipeline is let go
// to its worker, which takes it to NULL, and the next open builds a new one.
// While several are still being let go, it is closed here.
void GstMediaDevice::Impl::closeMediaAside(Deadline deadline)
{
    bridge.hold();
    if (playbin && mediaFile && GstMediaDevice::abandonedPipelines() < kClosingAside) {
        abandonPipeline();
        return;
    }
    closeMedia(deadline);
}

void GstMediaDevice::Impl::forgetMedia()
{
    mode = Mode::Closed;
    openedFile.clear();
    currentUri.clear();
    queuedStarted = false;
    silentQueuedSince.reset();
    opening = false;
    asyncDone = false;
    ended = false;
    streamFailed = false;
    decoderFailed = false;
    decoderError.clear();
    outputFailed = false;
    openError.clear();
    refusedType.clear();
    streamError.clear();
    refeed = false;
    length = 0;
    lastPosition = 0;
    deviceId = 0;
}

// Media that was opened, or a queued file that began, gets the next device
// id; 0 is skipped, as it stands for no media.
void GstMediaDevice::Impl::numberMedia()
{
    if (++lastDeviceId == 0)
        lastDeviceId = 1;
    deviceId = lastDeviceId;
}

void GstMediaDevice::Impl::changeState(Target target)
{
    Change result = Change::Failure;
    if (!requestState(target, Clock::now() + bounds.command, result))
        failCommand(bounds.command);
    if (result != Change::Failure)
        return;
    bus.pump();
    const QString reason = streamError.isEmpty() ? DeviceTexts::commandRefused() : streamError;
    throw EMCIDeviceError(DeviceTexts::playFailure(openedFile, reason));
}

void GstMediaDevice::Impl::failOpen(const QString &reason, Deadline deadline)
{
    // The file being opened: a pipeline abandoned on the way forgot openedFile.
    const QString text = DeviceTexts::openFailure(fileName, reason);
    closeMedia(deadline);
    throw EMCIDeviceError(text);
}

void GstMediaDevice::Impl::failCommand(std::chrono::milliseconds bound)
{
    const QString text = DeviceTexts::playFailure(openedFile, DeviceTexts::notAnswering(bound));
    abandonPipeline();
    throw EMCIDeviceError(text);
}

// Takes the open media back to NULL and prerolls it again, bounded like an
// open, on a new pipeline when the old one is spoiled.
void GstMediaDevice::Impl::restartMedia()
{
    const Deadline restart = Clock::now() + bounds.open;
    Change result = Change::Failure;
    if (!requestState(Target::Null, restart, result))
        failCommand(bounds.open);
    queuedLeftover.reset();
    formerMediaFile.reset();
    if (spoiled)
        rebuildPipeline();
    streamFailed = false;
    decoderFailed = false;
    decoderError.clear();
    ended = false;
    g_object_set(playbin.get(), "uri", currentUri.constData(), nullptr);
    const QString failure = preroll(restart);
    if (!playbin)
        throw EMCIDeviceError(DeviceTexts::playFailure(openedFile, failure));
    if (!failure.isEmpty()) {
        streamFailed = true;
        ended = true;
        mode = Mode::Stopped;
        throw EMCIDeviceError(DeviceTexts::playFailure(openedFile, failure));
    }
}

// Builds a pipeline when there is none and sets the file as its uri.
void GstMediaDevice::Impl::startOpening(std::shared_ptr<const LocalMediaFile> file,
                                        Deadline deadline)
{
    if (!playbin)
        createPipeline();
    if (!file->isOpen())
        failOpen(file->errorText(), deadline);
    mediaFile = std::move(file);
    QString why = DeviceTexts::noUri();
    currentUri = mediaFile->uri(&why);
    if (currentUri.isEmpty())
        failOpen(why, deadline);
    // Media read whole while it prerolls asks for its follower now; it gets
    // its answer once the open is done.
    queued.hold();
    OutputFormat::leaveFree(decodedFormat);
    g_object_set(playbin.get(), "uri", currentUri.constData(), nullptr);
}
