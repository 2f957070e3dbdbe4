#include "core/apperror.h"
#include "core/boundedworker.h"
#include "playback/gstmediadeviceimpl.h"
#include "playback/localmediafile.h"

#include <gst/gst.h>

#include <algorithm>
#include <utility>

// Media got ready ahead of its open: the entry Next would start prerolls
// while the current one plays, and its open then only reads what its bus
// said meanwhile, instead of waiting some milliseconds for the decoder.

namespace {

bool anyFaultIn(const GstMediaDevice::Faults &faults)
{
    return faults.beforeBuild || faults.beforeStateChange || faults.beforeTeardown ||
           faults.beforeQueuedRead || faults.whileDecoderAdded || !faults.decoderElements.isEmpty();
}

} // namespace

void GstMediaDevice::prepare(const QByteArray &path)
{
    m_impl->prepare(path);
}

void GstMediaDevice::Impl::prepare(const QByteArray &path)
{
    // Until the warm-up has ended (or the first open), building would wait
    // for GStreamer's set-up; faults are meant for the pipelines opens build.
    if (!builder.isWarm() || GstMediaDevice::abandonedPipelines() >= kClosingAside ||
        anyFaultIn(faults))
        return;
    readyOutput();
    const auto same = [&path](const std::unique_ptr<Prepared> &media) {
        return media->path == path;
    };
    if (std::any_of(prepared.begin(), prepared.end(), same))
        return;
    auto file = std::make_shared<const LocalMediaFile>(path);
    if (!file->isOpen())
        return;
    QByteArray uri = file->uri();
    if (uri.isEmpty())
        return;

    auto media = std::make_unique<Prepared>();
    try {
        media->pipeline = builder.build();
    } catch (const EMCIDeviceError &) {
        return; // the open will say what is missing
    }
    media->path = path;
    media->file = std::move(file);
    media->uri = std::move(uri);
    media->worker = std::make_unique<BoundedWorker>();
    GstElement *const playbin = media->pipeline.playbin.get();
    g_object_set(playbin, "uri", media->uri.constData(), nullptr);
    using Flag = std::shared_ptr<std::atomic<bool>>;
    media->readWholeHandler = g_signal_connect_data(
        playbin, "about-to-finish",
        G_CALLBACK(+[](GstElement *, gpointer flag) { (*static_cast<Flag *>(flag))->store(true); }),
        new Flag(media->readWhole),
        [](gpointer flag, GClosure *) { delete static_cast<Flag *>(flag); }, GConnectFlags(0));
    media->worker->post([playbin = media->pipeline.playbin, answer = media->answer] {
        answer->store(changeOf(gst_element_set_state(playbin.get(), GST_STATE_PAUSED)));
    });
    prepared.push_back(std::move(media));
    if (prepared.size() > kPreparedKept) {
        letGo(std::move(prepared.front()));
        prepared.erase(prepared.begin());
    }
}

// The pipeline got ready for the file just opened as `file`, when there is
// one whose request for PAUSED was answered and whose path still names the
// same file, unchanged: it becomes the device's playbin, and the answer is
// returned. Any other got ready for that path is let go.
std::optional<GstMediaDevice::Impl::Change>
GstMediaDevice::Impl::takeOverPrepared(const LocalMediaFile &file)
{
    const auto it = std::find_if(
        prepared.begin(), prepared.end(),
        [this](const std::unique_ptr<Prepared> &media) { return media->path == openedFile; });
    if (it == prepared.end())
        return std::nullopt;
    std::unique_ptr<Prepared> media = std::move(*it);
    prepared.erase(it);

    std::optional<Change> requested;
    if (!media->worker->busy() && media->answer->load() != Change::Failure)
        requested = media->answer->load();
    if (!requested || !file.isOpen() || !media->file->isSameFileAs(file)) {
        letGo(std::move(media));
        return std::nullopt;
    }

    GstElement *const element = media->pipeline.playbin.get();
    if (playbin)
        dropPipeline();
    // The queue's own handler is connected before the watch goes, so that a
    // follower asked for from now on is answered as for any open.
    queued.hold();
    queued.connectTo(element);
    g_signal_handler_disconnect(element, std::exchange(media->readWholeHandler, 0));
    if (media->readWhole->load()) {
        queued.disconnectFrom(element);
        letGo(std::move(media));
        return std::nullopt;
    }
    install(std::move(media->pipeline), std::move(media->worker));
    mediaFile = std::move(media->file);
    currentUri = media->uri;
    return requested;
}

// As a pipeline dropped: its worker takes it to NULL, then lets it and its file go.
void GstMediaDevice::Impl::letGo(std::unique_ptr<Prepared> media) const
{
    if (!media->pipeline.playbin)
        return;
    if (media->readWholeHandler != 0)
        g_signal_handler_disconnect(media->pipeline.playbin.get(), media->readWholeHandler);
    auto letGo = std::make_shared<LetGo>();
    letGo->pipeline = std::move(media->pipeline.playbin);
    letGo->file = std::move(media->file);
    takeToNullOn(*media->worker, std::move(letGo));
    media->worker.reset();
}

void GstMediaDevice::Impl::letAllPreparedGo()
{
    for (std::unique_ptr<Prepared> &media : prepared)
        letGo(std::move(media));
    prepared.clear();
}
