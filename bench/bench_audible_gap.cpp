// The silence a listener hears between two entries that follow each other,
// measured on the samples the sink played (a fakesink that keeps real time):
//   bench_audible_gap <dir>   plays <dir>/o_playlist.ini from its first entry to its end
// and prints the longest silence between the last audible millisecond of one
// entry and the first of the next;
//   bench_audible_gap <dir> --sound-server   plays it the same way to the
// sound server ($PULSE_SERVER) for a recording of its monitor to measure.
#include "app/tform1.h"
#include "benchsupport.h"
#include "playback/gstmediadevice.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <QApplication>
#include <QCheckBox>
#include <QSlider>
#include <QTimer>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Below about -40 dB of full scale counts as silence.
constexpr float kAudible = 0.01f;

// The start of every millisecond of sound the sink played, in order.
class AudibleMilliseconds {
public:
    void add(const GstMediaDevice::SinkBlock &block)
    {
        const size_t perMs = size_t(std::max(1, block.rate / 1000)) * size_t(block.channels);
        std::vector<Clock::time_point> heard;
        for (size_t first = 0; first < block.samples.size(); first += perMs) {
            const auto part =
                block.samples.subspan(first, std::min(perMs, block.samples.size() - first));
            const bool audible = std::any_of(
                part.begin(), part.end(), [](float value) { return std::fabs(value) >= kAudible; });
            if (audible)
                heard.push_back(block.playedAt +
                                std::chrono::nanoseconds(int64_t(first / size_t(block.channels)) *
                                                         1000000000 / block.rate));
        }
        const std::lock_guard lock(m_mutex);
        m_heard.insert(m_heard.end(), heard.begin(), heard.end());
    }
    // Silences longer than 1 ms between the first and the last sound, in ms.
    std::vector<double> silences() const
    {
        const std::lock_guard lock(m_mutex);
        std::vector<double> gaps;
        for (size_t i = 1; i < m_heard.size(); ++i) {
            const double ms =
                std::chrono::duration<double, std::milli>(m_heard[i] - m_heard[i - 1]).count() - 1;
            if (ms > 1.5)
                gaps.push_back(ms);
        }
        return gaps;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Clock::time_point> m_heard;
};

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2 || (argc > 2 && qstrcmp(argv[2], "--sound-server") != 0)) {
        std::fprintf(stderr, "usage: %s <dir with o_playlist.ini> [--sound-server]\n", argv[0]);
        return 2;
    }
    const bool toServer = argc > 2;
    AudibleMilliseconds heard;
    SilentDialogs dialogs;
    auto device = std::make_unique<GstMediaDevice>(
        toServer ? "pulsesink" : "audioconvert ! audio/x-raw,format=F32LE ! fakesink sync=true");
    if (!toServer)
        device->listenToSink(
            [&heard](const GstMediaDevice::SinkBlock &block) { heard.add(block); });
    TForm1 window(std::move(device), dialogs, argv[1]);
    window.povt->setChecked(false);
    window.selectRow(0);
    window.ListBox1DblClick();
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!window.TrackBar2->isEnabled())
            QCoreApplication::quit();
    });
    poll.start();
    QCoreApplication::exec();
    if (toServer)
        return 0;
    // Between blocks the handoff times jitter by a millisecond or two; the
    // longest silence is the one between the entries.
    const std::vector<double> silences = heard.silences();
    const double longest =
        silences.empty() ? 0.0 : *std::max_element(silences.begin(), silences.end());
    std::printf("%.1f ms\n", longest);
    return 0;
}
