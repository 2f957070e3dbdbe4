// Plays one file through the media device into the desktop's sound output
// (or the given sink description) to its end, at the given volume:
//   bench_play_file <file> [volume 0-1000 = 1000] [sink]
#include "playback/gstmediadevice.h"

#include <cstdio>
#include <cstdlib>
#include <QCoreApplication>
#include <QTimer>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <file> [volume] [sink]\n", argv[0]);
        return 2;
    }
    GstMediaDevice device(argc > 3 ? QByteArray(argv[3]) : QByteArray());
    device.setOpeningVolume(argc > 2 ? std::atoi(argv[2]) : 1000);
    device.setFileName(argv[1]);
    try {
        device.open();
        device.play();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (device.position() >= device.trackLength() || !device.takeStreamError().isEmpty())
            QCoreApplication::quit();
    });
    poll.start(50);
    QCoreApplication::exec();
    return 0;
}
