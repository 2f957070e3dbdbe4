// Writes the application icon as PNG files for the hicolor theme:
//   ostrel-icon-pngs <directory> <size>...
// makes <directory>/<size>x<size>/apps/ostrel-player.png for each size.
#include "app/artwork.h"

#include <cstdio>
#include <QDir>
#include <QImage>
#include <QString>

// No QGuiApplication is created: iconImage paints on a QImage, which works without one, while a
// QPixmap would need it.
int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <directory> <size>...\n", argv[0]);
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i) {
        bool ok = false;
        const int size = QString::fromLocal8Bit(argv[i]).toInt(&ok);
        // Sizes are checked one at a time, so the icons of earlier sizes are already written when
        // a bad one ends the run.
        if (!ok || size <= 0 || size > 1024) {
            std::fprintf(stderr, "%s: not a size: %s\n", argv[0], argv[i]);
            return 2;
        }
        // One arg() call fills both %2 places: size 48 gives 48x48.
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(root).arg(size);
        const QString file = folder + QStringLiteral("/ostrel-player.png");
        // mkpath also succeeds when the folder already exists.
        if (!QDir().mkpath(folder) || !Artwork::iconImage(size).save(file, "PNG")) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], qPrintable(file));
            return 1;
        }
    }
    return 0;
}
