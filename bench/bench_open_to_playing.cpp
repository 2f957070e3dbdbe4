// Time from open() to the pipeline playing (open, play, wait for PLAYING) on
// one media file, first in a fresh process and then repeated.
//   bench_open_to_playing <file> [runs=20] [audio sink="fakesink sync=true"]

#include "core/apperror.h"
#include "playback/gstmediadevice.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <QByteArray>
#include <QElapsedTimer>
#include <thread>
#include <vector>

namespace {

struct Sample {
    double openMs = 0;
    double playingMs = 0;
};

double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// Opens, plays and waits until the pipeline reports PLAYING.
Sample openToPlaying(GstMediaDevice &device, const QByteArray &path)
{
    Sample sample;
    QElapsedTimer timer;
    timer.start();
    device.setFileName(path);
    device.open();
    sample.openMs = msSince(timer);
    device.play();
    if (!device.waitUntilPlaying(5000)) {
        std::fprintf(stderr, "the pipeline did not reach PLAYING within 5 s\n");
        std::exit(1);
    }
    sample.playingMs = msSince(timer);
    return sample;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <file> [runs] [audio sink description] [cold|warm]\n",
                     argv[0]);
        return 2;
    }
    const QByteArray path = argv[1];
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
    const QByteArray sink = argc > 3 ? QByteArray(argv[3]) : QByteArray("fakesink sync=true");
    // warm: as the player does, GStreamer is prepared in the background while
    // the window waits for the user's first double-click (half a second here).
    const bool warm = argc > 4 && QByteArray(argv[4]) == "warm";

    try {
        QElapsedTimer timer;
        timer.start();
        GstMediaDevice device(sink);
        const double setupMs = msSince(timer);
        if (warm) {
            device.prepareInBackground();
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }

        const Sample first = openToPlaying(device, path);
        std::vector<double> opens;
        std::vector<double> playing;
        for (int i = 0; i < runs; ++i) {
            const Sample sample = openToPlaying(device, path);
            opens.push_back(sample.openMs);
            playing.push_back(sample.playingMs);
        }
        std::printf("file %s, sink \"%s\", length %d ms\n", path.constData(), sink.constData(),
                    device.trackLength());
        std::printf("device construction: %.1f ms\n", setupMs);
        std::printf("first open (%s, includes GStreamer set-up): open %.1f ms, open to PLAYING "
                    "%.1f ms\n",
                    warm ? "after background preparation" : "cold", first.openMs, first.playingMs);
        std::printf("next %d: open median %.1f ms, max %.1f ms; open to PLAYING median %.1f ms, "
                    "max %.1f ms\n",
                    runs, median(opens), *std::max_element(opens.begin(), opens.end()),
                    median(playing), *std::max_element(playing.begin(), playing.end()));
    } catch (const AppError &error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.text()));
        return 1;
    }
    return 0;
}
