// How long the window's thread is blocked by each track change, through the
// real window and device: Next, Previous and a double-click each start
// another entry of the list, in turn, or only Next. (The end of a track
// starts the next one through Next's path, or joins it on the same pipeline
// without an open.)
//   bench_track_change <dir with o_playlist.ini> <changes> <audio sink description> [next]
// The sink description "desktop" stands for the desktop's sound output, as
// the player chooses it.

#include "app/tform1.h"
#include "benchsupport.h"
#include "playback/gstmediadevice.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <QApplication>
#include <QElapsedTimer>
#include <vector>

namespace {

void runEventsFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!timer.hasExpired(ms))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <dir> <changes> <sink description|desktop> [next]\n",
                     argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    const QByteArray dir = argv[1];
    const int changes = std::max(1, std::atoi(argv[2]));
    const QByteArray sink =
        std::strcmp(argv[3], "desktop") == 0 ? QByteArray() : QByteArray(argv[3]);
    const bool onlyNext = argc > 4 && std::strcmp(argv[4], "next") == 0;
    SilentDialogs dialogs;
    TForm1 window(std::make_unique<GstMediaDevice>(sink), dialogs, dir);
    window.selectRow(0);
    window.ListBox1DblClick();
    runEventsFor(1000);

    const char *const kinds[] = {"next", "previous", "double-click"};
    std::vector<double> blocks;
    std::vector<double> byKind[3];
    for (int i = 0; i < changes; ++i) {
        const int kind = onlyNext ? 0 : i % 3;
        QElapsedTimer timer;
        timer.start();
        switch (kind) {
        case 0:
            window.nextClick();
            break;
        case 1:
            window.PrevClick();
            break;
        default:
            window.selectRow((window.selectedRow() + 2) % window.fileCount());
            window.ListBox1DblClick();
            break;
        }
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        blocks.push_back(ms);
        byKind[kind].push_back(ms);
        // Each track plays a while, so that its sink has sound to close on.
        runEventsFor(700);
    }
    std::printf("sink \"%s\": %d %s block the window's thread median %.1f ms, "
                "max %.1f ms\n",
                argv[3], changes, onlyNext ? "Nexts" : "track changes", median(blocks),
                *std::max_element(blocks.begin(), blocks.end()));
    for (int kind = 0; kind < 3; ++kind) {
        if (!byKind[kind].empty())
            std::printf("  %-13s max %.1f ms\n", kinds[kind],
                        *std::max_element(byKind[kind].begin(), byKind[kind].end()));
    }
    return 0;
}
