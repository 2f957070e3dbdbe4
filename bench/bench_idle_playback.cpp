// What the player costs once its window is up and nothing has been played:
// how long after the first paint the process keeps working (the decoders
// loaded in the background), and the memory it then holds.
//   bench_idle_playback player|bare
#include "app/tform1.h"
#include "benchsupport.h"
#include "playback/gstmediadevice.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <unistd.h>

namespace {

double cpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double residentMiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / 1048576.0
                             : -1;
}

} // namespace

int main(int argc, char *argv[])
{
    const bool bare = argc > 1 && std::strcmp(argv[1], "bare") == 0;
    QApplication app(argc, argv);
    QTemporaryDir dir;
    SilentDialogs dialogs;
    std::unique_ptr<QWidget> window;
    GstMediaDevice *device = nullptr;
    if (bare) {
        window = std::make_unique<QWidget>();
        window->setFixedSize(402, 494);
    } else {
        auto gst = std::make_unique<GstMediaDevice>();
        device = gst.get();
        window = std::make_unique<TForm1>(std::move(gst), dialogs, QFile::encodeName(dir.path()));
    }
    window->show();
    QElapsedTimer sinceShown;
    sinceShown.start();
    // As the program does: the device prepares once the window is up.
    QTimer::singleShot(0, [device] {
        if (device)
            device->prepareInBackground();
    });
    // Idle: no CPU used over 100 ms; reported from the last busy moment.
    double lastCpu = cpuMs();
    qint64 lastBusy = 0;
    QTimer sample;
    sample.setInterval(10);
    QObject::connect(&sample, &QTimer::timeout, [&] {
        const double cpu = cpuMs();
        if (cpu - lastCpu > 0.5)
            lastBusy = sinceShown.elapsed();
        lastCpu = cpu;
        if (sinceShown.elapsed() - lastBusy > 300 && sinceShown.elapsed() > 500) {
            std::printf("%s: idle %lld ms after the window was shown, resident %.1f MiB\n",
                        bare ? "bare window" : "player", static_cast<long long>(lastBusy),
                        residentMiB());
            QCoreApplication::quit();
        }
    });
    sample.start();
    return app.exec();
}
