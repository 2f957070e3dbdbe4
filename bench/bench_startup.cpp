// Starts the player's main window in the current directory as the program
// does (the decoders prepared once the window is up), and prints when its
// first paint reached the window, when the process then went quiet and the
// memory it holds (launchprobe.h). startup.sh runs it beside bench_bare_window.
#include "app/tform1.h"
#include "benchsupport.h"
#include "core/currentdirectory.h"
#include "launchprobe.h"
#include "playback/gstmediadevice.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    LaunchProbe::Probe probe;
    SilentDialogs dialogs;
    auto device = std::make_unique<GstMediaDevice>();
    GstMediaDevice &media = *device;
    TForm1 window(std::move(device), dialogs, CurrentDirectory());
    window.installEventFilter(&probe);
    window.show();
    QTimer::singleShot(0, &window, [&] { media.prepareInBackground(); });
    return app.exec();
}
