#include "app/playerapp.h"

#include "app/artwork.h"
#include "app/qtuserdialogs.h"
#include "app/tform1.h"
#include "playback/gstmediadevice.h"

#include <climits>
#include <QApplication>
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

    QtUserDialogs dialogs;
    TForm1 window(std::make_unique<GstMediaDevice>(), dialogs, CurrentDirectory());
    dialogs.setParent(&window);
    window.show();
    return app.exec();
}
