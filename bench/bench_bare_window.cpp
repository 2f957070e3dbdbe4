// The floor of the launch benchmark: a bare Qt Widgets window of the player's
// size, in a program that links Qt alone. startup.sh runs it beside the player.
#include "launchprobe.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    LaunchProbe::Probe probe;
    QWidget window;
    window.setFixedSize(402, 494);
    window.installEventFilter(&probe);
    window.show();
    return app.exec();
}
