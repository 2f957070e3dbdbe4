// The GStreamer device on any file content: mutated media and streaming
// manifests. The input becomes a file named like media (the extension cycles
// with the input's length), which one long-lived device opens into a
// fakesink; what opens is played a little, sought and stopped. Only
// EMCIDeviceError may come out, no call may keep the caller past its bound
// (plus slack), nothing may reach the network, and no threads may pile up.
#include "core/apperror.h"
#include "core/filehandle.h"
#include "filetype/playabletypes.h"
#include "fuzzcheck.h"
#include "playback/gstmediadevice.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <QByteArray>
#include <QFile>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const GstMediaDevice::Bounds kBounds{3000ms, 1000ms};
constexpr auto kSlack = 1500ms;
constexpr int kMostThreads = 150;

QByteArray g_directory;
std::unique_ptr<GstMediaDevice> g_device;
// Seeds name http://127.0.0.1:9/ (discard); anything connecting there fails.
int g_listener = -1;

// The extensions the player plays, each of which the input is written under in
// turn; filled before removeFiles() is registered, so that it outlives that.
QByteArrayList g_extensions;

void removeFiles()
{
    for (const QByteArray &extension : g_extensions)
        ::unlink((g_directory + "/input." + extension).constData());
    ::rmdir(g_directory.constData());
}

void writeFile(const QByteArray &path, const uint8_t *data, size_t size)
{
    FileHandle file = FileHandle::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    FUZZ_CHECK(file.isValid());
    FUZZ_CHECK(writeAll(file.fd(), reinterpret_cast<const char *>(data), qsizetype(size)));
    FUZZ_CHECK(file.close());
}

int threadCount()
{
    QFile status(QStringLiteral("/proc/self/status"));
    FUZZ_CHECK(status.open(QIODevice::ReadOnly));
    for (QByteArray line; !(line = status.readLine()).isEmpty();) {
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    }
    return -1;
}

void listenOnDiscardPort()
{
    g_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(9);
    const int reuse = 1;
    ::setsockopt(g_listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    if (::bind(g_listener, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(g_listener, 16) != 0) {
        ::close(g_listener);
        g_listener = -1;
    }
}

bool someoneConnected()
{
    if (g_listener < 0)
        return false;
    pollfd waiting{g_listener, POLLIN, 0};
    return ::poll(&waiting, 1, 0) > 0;
}

// Runs one device call and checks that it kept the caller no longer than bound.
template <typename Call> void bounded(std::chrono::milliseconds bound, Call call)
{
    const Clock::time_point start = Clock::now();
    try {
        call();
    } catch (const EMCIDeviceError &) {
    }
    if (Clock::now() - start >= bound + kSlack) {
        std::fprintf(stderr, "a device call took %lld ms\n",
                     static_cast<long long>(
                         std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start)
                             .count()));
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    char pattern[] = "/tmp/fuzz_mediaopen.XXXXXX";
    FUZZ_CHECK(::mkdtemp(pattern) != nullptr);
    g_directory = pattern;
    for (const PlayableType &type : PlayableTypes())
        g_extensions += QByteArray(type.extensions).split(',');
    std::atexit(removeFiles);
    listenOnDiscardPort();
    g_device = std::make_unique<GstMediaDevice>("fakesink sync=false", kBounds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray path =
        g_directory + "/input." + g_extensions.at(qsizetype(size % size_t(g_extensions.size())));
    writeFile(path, data, size);
    GstMediaDevice &device = *g_device;
    device.setFileName(path);
    bounded(kBounds.open, [&] { device.open(); });
    if (device.deviceId() != 0) {
        bounded(kBounds.command, [&] { device.play(); });
        device.waitUntilPlaying(100);
        FUZZ_CHECK(device.position() >= 0);
        bounded(kBounds.command, [&] { device.setPosition(device.trackLength() / 2); });
        bounded(kBounds.command, [&] { device.stop(); });
        device.takeStreamError();
    }
    ::unlink(path.constData());
    FUZZ_CHECK(!someoneConnected());
    FUZZ_CHECK(threadCount() < kMostThreads);
    return 0;
}
