#include "app/playerapp.h"

#include "app/artwork.h"
#include "app/mprisservice.h"
#include "app/qtuserdialogs.h"
#include "app/tform1.h"
#include "playback/gstmediadevice.h"

#include <climits>
#include <optional>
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
    std::optional<MprisService> mpris;
    window.show();
    // Once the window is up, not before, so that it appears at once: the
    // decoders load in the background, and media keys and playerctl reach the
    // window through the session bus (without one this does nothing).
    QTimer::singleShot(0, &window, [&] {
        media.prepareInBackground();
        mpris.emplace(window, QDBusConnection::sessionBus());
    });
    return app.exec();
}
