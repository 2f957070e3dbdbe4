#include "app/playerapp.h"

#include "app/artwork.h"
#include "app/mprisservice.h"
#include "app/qtuserdialogs.h"
#include "app/tform1.h"
#include "playback/gstmediadevice.h"

#include <climits>
#include <QApplication>
#include <QDBusConnection>
#include <QTimer>
#include <unistd.h>

QByteArray CurrentDirectory()
{
    QByteArray directory(PATH_MAX, Qt::Uninitialized);
    while (::getcwd(directory.data(), size_t(directory.size())) == nullptr) {
        if (errno != ERANGE)
            return QByteArrayLiteral(".");
        directory.resize(directory.size() * 2);
    }
    directory.truncate(qsizetype(qstrlen(directory.constData())));
    return directory;
}

int RunPlayer(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ostrel-player"));
    QApplication::setWindowIcon(Artwork::appIcon());
    QApplication::setDesktopFileName(QStringLiteral("ostrel-player"));

    QtUserDialogs dialogs;
    auto device = std::make_unique<GstMediaDevice>();
    GstMediaDevice &media = *device;
    TForm1 window(std::move(device), dialogs, CurrentDirectory());
    dialogs.setParent(&window);
    // Media keys and playerctl; without a session bus this does nothing.
    MprisService mpris(window, QDBusConnection::sessionBus());
    window.show();
    // Once the window is up, not before: start-up stays quick.
    QTimer::singleShot(0, &window, [&media] { media.prepareInBackground(); });
    return app.exec();
}
