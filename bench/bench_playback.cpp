// Playback costs through the real window and device, sound into a fake sink
// that keeps real time:
//   bench_playback gap <dir>        gap from the end of one 2 s track to the start of the next
//   bench_playback cpu <file> <s> [sink]   CPU share while the window plays <file> for <s>
//                                          seconds (sink: a description, or "desktop" for
//                                          the desktop's output; a fake sink by default)
#include "app/tform1.h"
#include "benchsupport.h"
#include "playback/gstmediadevice.h"

#include <cstring>
#include <ctime>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>

namespace {

double cpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

int measureGap(const QByteArray &dir)
{
    SilentDialogs dialogs;
    auto gst = std::make_unique<GstMediaDevice>("fakesink sync=true");
    GstMediaDevice *device = gst.get();
    TForm1 window(std::move(gst), dialogs, dir);
    window.povt->setChecked(false);
    const int tracks = window.fileCount();
    window.selectRow(0);

    QElapsedTimer clock;
    QList<qint64> starts;
    QByteArray current;
    QTimer poll;
    poll.setInterval(2);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (device->fileName() != current) {
            current = device->fileName();
            starts << clock.elapsed();
        }
        if (starts.size() == tracks && !window.TrackBar2->isEnabled())
            QCoreApplication::quit();
    });
    clock.start();
    window.ListBox1DblClick();
    poll.start();
    QCoreApplication::exec();

    for (qsizetype i = 1; i < starts.size(); ++i) {
        const qint64 gap = starts[i] - starts[i - 1] - 2000;
        std::printf("track %lld -> %lld: gap %lld ms\n", static_cast<long long>(i),
                    static_cast<long long>(i + 1), static_cast<long long>(gap));
    }
    return 0;
}

int measureCpu(const QByteArray &file, int seconds, const QByteArray &sink)
{
    QTemporaryDir dir;
    writeOneEntryPlaylist(dir.path(), file);
    SilentDialogs dialogs;
    TForm1 window(std::make_unique<GstMediaDevice>(sink == "desktop" ? QByteArray() : sink),
                  dialogs, QFile::encodeName(dir.path()));
    window.selectRow(0);
    window.ListBox1DblClick();
    // Measure after the start-up work: what a listener pays while music plays.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    const double cpuBefore = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QTimer::singleShot(seconds * 1000, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    const double share = (cpuSeconds() - cpuBefore) / (double(wall.elapsed()) / 1000.0);
    std::printf("player cpu %.2f %% of a core over %d s\n", share * 100.0, seconds);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc >= 3 && std::strcmp(argv[1], "gap") == 0)
        return measureGap(argv[2]);
    if (argc >= 4 && std::strcmp(argv[1], "cpu") == 0)
        return measureCpu(argv[2], std::atoi(argv[3]),
                          argc >= 5 ? QByteArray(argv[4]) : QByteArray("fakesink sync=true"));
    std::fprintf(stderr, "usage: %s gap <dir> | cpu <file> <seconds> [sink]\n", argv[0]);
    return 2;
}
