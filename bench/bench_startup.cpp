// Starts the player's main window in the current directory as the program
// does (the font configuration loaded while the application object is made,
// the decoders prepared at the first key, click or selection), and prints when its
// first paint reached the window, when the process then went quiet and the
// memory it holds (launchprobe.h). startup.sh runs it beside bench_bare_window.
#include "app/fontconfigwarmup.h"
#include "app/tform1.h"
#include "benchsupport.h"
#include "core/currentdirectory.h"
#include "core/heaparenas.h"
#include "launchprobe.h"
#include "playback/gstmediadevice.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    LimitHeapArenas();
    FontConfigWarmUp fonts;
    QApplication app(argc, argv);
    fonts.join();
    LaunchProbe::Probe probe;
    SilentDialogs dialogs;
    TForm1 window(std::make_unique<GstMediaDevice>(), dialogs, CurrentDirectory());
    window.installEventFilter(&probe);
    window.show();
    return app.exec();
}
