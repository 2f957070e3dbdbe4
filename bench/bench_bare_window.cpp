// The floor of the launch benchmark: a bare Qt Widgets window of the player's
// size, in a program that links Qt alone. startup.sh runs it beside the player;
// with --stay it keeps its window open and prints nothing, for startup_peers.sh,
// which watches every program it starts from outside.
#include "launchprobe.h"

#include <QApplication>
#include <QStringList>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    LaunchProbe::Probe probe;
    QWidget window;
    window.setFixedSize(402, 494);
    if (!app.arguments().contains(QStringLiteral("--stay")))
        window.installEventFilter(&probe);
    window.show();
    return app.exec();
}
