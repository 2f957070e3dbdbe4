// How often the window's thread wakes while paused after a seek made with the
// position slider. The seek starts the position timer again while the elapsed
// time's timer runs on; it is made half a second off the elapsed time's tick,
// where two one-second timers started apart wake the thread at two moments of
// every second. The device is the real one, on the server $PULSE_SERVER names.
//   bench_paused_wakeups <file> <seconds>
#include "app/tform1.h"
#include "benchsupport.h"
#include "playback/gstmediadevice.h"

#include <cstdlib>
#include <QApplication>
#include <QEventLoop>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <unistd.h>

namespace {

// Runs the event loop for `ms`, sleeping while nothing happens.
void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until `timer` next fires.
void runUntilTick(QTimer *timer)
{
    QEventLoop loop;
    QObject::connect(timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
}

// Voluntary and involuntary context switches of this process's main thread.
long long mainThreadSwitches()
{
    QFile status(QStringLiteral("/proc/self/task/%1/status").arg(getpid()));
    if (!status.open(QIODevice::ReadOnly))
        qFatal("cannot read the main thread's status");
    long long switches = 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.contains("ctxt_switches"))
            switches += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    }
    return switches;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <file> <seconds>\n", argv[0]);
        return 2;
    }
    const QByteArray file = argv[1];
    const int seconds = std::max(1, std::atoi(argv[2]));

    QTemporaryDir dir;
    writeOneEntryPlaylist(dir.path(), file);
    SilentDialogs dialogs;
    TForm1 window(std::make_unique<GstMediaDevice>(), dialogs, QFile::encodeName(dir.path()));
    window.selectRow(0);
    window.ListBox1DblClick();
    runFor(3000);

    runUntilTick(window.Timer3);
    runFor(500);
    window.TrackBar2->setValue(window.TrackBar2->value() + 20000); // a drag: the seek waits 1 s
    runFor(1500);
    window.pause->click();
    runFor(1000);

    const int timer1Due = window.Timer1->remainingTime();
    const int timer3Due = window.Timer3->remainingTime();
    const long long before = mainThreadSwitches();
    runFor(seconds * 1000);
    const long long woken = mainThreadSwitches() - before;
    std::printf("paused after a slider seek, the window's thread: %.1f wake-ups/s "
                "(Timer1 due in %d ms, Timer3 in %d ms at the span's start)\n",
                double(woken) / seconds, timer1Due, timer3Due);
    return 0;
}
