// After a switch to another entry while one plays (Next, through the real
// window and device on the desktop's sound output), how long the window's
// thread is held by the switch, and how long until the new entry's position
// has moved 1 s past its start, less that second: how late it plays.
//   bench_switch_latency <dir with o_playlist.ini> <switches>

#include "app/tform1.h"
#include "benchsupport.h"
#include "playback/gstmediadevice.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <QApplication>
#include <QElapsedTimer>
#include <vector>

namespace {

void runEventsFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!timer.hasExpired(ms))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double percentile90(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, values.size() * 9 / 10)];
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <dir> <switches>\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    const int switches = std::max(1, std::atoi(argv[2]));
    SilentDialogs dialogs;
    auto owned = std::make_unique<GstMediaDevice>();
    GstMediaDevice &device = *owned;
    TForm1 window(std::move(owned), dialogs, argv[1]);
    window.selectRow(0);
    window.ListBox1DblClick();
    runEventsFor(1500);

    constexpr int kMovedMs = 1000;
    std::vector<double> blocks;
    std::vector<double> delays;
    int late = 0;
    for (int i = 0; i < switches; ++i) {
        QElapsedTimer timer;
        timer.start();
        window.nextClick();
        blocks.push_back(double(timer.nsecsElapsed()) / 1e6);
        // The position is read as the window's timers read it, between events.
        while (device.position() < kMovedMs && !timer.hasExpired(5000))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (timer.hasExpired(5000))
            ++late;
        delays.push_back(std::max(0.0, double(timer.nsecsElapsed()) / 1e6 - kMovedMs));
        runEventsFor(300);
    }
    std::printf("%d switches (Next while playing): window's thread held median %.1f ms, "
                "p90 %.1f ms; heard after median %.0f ms, p90 %.0f ms, max %.0f ms%s\n",
                switches, median(blocks), percentile90(blocks), median(delays),
                percentile90(delays), *std::max_element(delays.begin(), delays.end()),
                late ? " (some never moved within 5 s)" : "");
    return 0;
}
