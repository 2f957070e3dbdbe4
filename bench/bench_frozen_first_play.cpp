// The first Play while the sound server is stopped (SIGSTOP), the sink
// chosen and the decoders loaded before: how long the double-click held the
// window, the longest the window's event loop then went without turning
// until the player said the output does not answer (or 10 s passed), and
// when it said so.
//   bench_frozen_first_play <file> <server pid>
// The server is the one $PULSE_SERVER names; it is let go on again (SIGCONT)
// before this returns.
#include "app/tform1.h"
#include "benchsupport.h"
#include "playback/gstmediadevice.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

namespace {

// Counts the message boxes the window shows.
class CountingDialogs : public SilentDialogs {
public:
    void showMessage(const QString &caption, const QString &text,
                     const QString &details = {}) override
    {
        ++shown;
        std::fprintf(stderr, "message: %s | %s\n", qPrintable(text), qPrintable(details));
        SilentDialogs::showMessage(caption, text, details);
    }
    int shown = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <file> <server pid>\n", argv[0]);
        return 2;
    }
    const pid_t server = pid_t(std::atoi(argv[2]));
    QTemporaryDir dir;
    writeOneEntryPlaylist(dir.path(), argv[1]);
    CountingDialogs dialogs;
    auto device = std::make_unique<GstMediaDevice>();
    device->prepareInBackground();
    TForm1 window(std::move(device), dialogs, QFile::encodeName(dir.path()));
    window.selectRow(0);
    // The warm-up asks the server which sink to use; it has answered by then.
    QElapsedTimer settle;
    settle.start();
    while (!settle.hasExpired(3000))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    ::kill(server, SIGSTOP);
    QElapsedTimer clock;
    QElapsedTimer sinceTurn;
    qint64 longest = 0;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticks, &QTimer::timeout,
                     [&] { longest = std::max(longest, sinceTurn.restart()); });
    clock.start();
    sinceTurn.start();
    ticks.start(1);
    window.ListBox1DblClick();
    const qint64 held = clock.elapsed();
    while (dialogs.shown == 0 && !clock.hasExpired(10000))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    const qint64 told = dialogs.shown > 0 ? clock.elapsed() : -1;
    longest = std::max(longest, sinceTurn.elapsed());
    ticks.stop();
    ::kill(server, SIGCONT);
    std::printf("double-click held the window %lld ms; longest event-loop gap %lld ms; "
                "told after %lld ms\n",
                held, longest, told);
    return 0;
}
