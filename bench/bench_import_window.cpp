// The "+" import through the main window, shown as a user sees it: a tree of
// <files> files in <folders> folders is walked, appended to a playlist that
// already holds 1,000 entries and shown as rows. Prints the import's time
// beside `find DIR -iname '*.mp3'` on the same tree, the longest time the event
// loop went without turning, and the longest time the list showed no row.
//   bench_import_window [files] [folders]
#include "app/tform1.h"
#include "benchsupport.h"
#include "playback/gstmediadevice.h"

#include "app/playlistview.h"
#include <algorithm>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

namespace {

class FolderAnswer : public SilentDialogs {
public:
    explicit FolderAnswer(QByteArray folder) : m_folder(std::move(folder)) {}
    QByteArray browseForFolder(const QString &) override { return m_folder; }

private:
    QByteArray m_folder;
};

void buildTree(const QString &root, int files, int folders)
{
    for (int f = 0; f < folders; ++f) {
        const QString folder = QStringLiteral("%1/Artist %2/Album %3").arg(root).arg(f / 10).arg(f);
        QDir().mkpath(folder);
        for (int i = 0; i < files / folders; ++i) {
            QFile file(QStringLiteral("%1/%2 Track.mp3").arg(folder).arg(i));
            if (!file.open(QIODevice::WriteOnly))
                qFatal("cannot create %s", qPrintable(file.fileName()));
        }
        QFile cover(folder + QStringLiteral("/cover.jpg"));
        if (!cover.open(QIODevice::WriteOnly))
            qFatal("cannot create the cover");
    }
}

double findMs(const QString &root)
{
    QElapsedTimer timer;
    timer.start();
    QProcess find;
    find.start(QStringLiteral("find"), {root, "-iname", "*.mp3"});
    find.waitForFinished(-1);
    find.readAllStandardOutput();
    return double(timer.nsecsElapsed()) / 1e6;
}

// True when the first row's strip of the list holds anything but its background.
bool showsText(PlaylistView &list)
{
    const QImage strip = list.viewport()->grab(QRect(0, 0, list.viewport()->width(), 13)).toImage();
    const QRgb background = strip.pixel(strip.width() - 1, 0);
    for (int y = 0; y < strip.height(); ++y)
        for (int x = 0; x < strip.width() / 2; ++x)
            if (strip.pixel(x, y) != background)
                return true;
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int files = argc > 1 ? std::atoi(argv[1]) : 20000;
    const int folders = argc > 2 ? std::atoi(argv[2]) : 200;
    QTemporaryDir music;
    QTemporaryDir home;
    buildTree(music.path(), files, folders);
    findMs(music.path()); // warm the cache

    std::vector<double> imports, finds, gaps;
    constexpr int kOldEntries = 1000;
    std::vector<double> blanks;
    for (int round = 0; round < 5; ++round) {
        writePlaylist(home.filePath(QStringLiteral("o_playlist.ini")), kOldEntries);
        FolderAnswer dialogs(QFile::encodeName(music.path()));
        TForm1 window(std::make_unique<GstMediaDevice>(), dialogs, QFile::encodeName(home.path()));
        waitForRows(window);
        window.show();
        QCoreApplication::processEvents();
        QElapsedTimer sinceRowSeen;
        double longestBlank = 0;
        // What the list paints, looked at as a user would: asking the view where
        // its rows are would lay them out first, and so hide a list left blank.
        QTimer looker;
        looker.setInterval(50);
        QObject::connect(&looker, &QTimer::timeout, [&] {
            if (showsText(*window.ListBox1))
                sinceRowSeen.restart();
            longestBlank = std::max(longestBlank, double(sinceRowSeen.nsecsElapsed()) / 1e6);
        });
        QElapsedTimer timer;
        timer.start();
        EventLoopGapMeter loopGaps;
        sinceRowSeen.start();
        looker.start();
        window.BitBtn2Click();
        while (window.isImporting())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        imports.push_back(double(timer.nsecsElapsed()) / 1e6);
        gaps.push_back(loopGaps.longestMs());
        blanks.push_back(longestBlank);
        if (window.fileCount() != kOldEntries + files / folders * folders)
            qFatal("imported %d files", window.fileCount());
        finds.push_back(findMs(music.path()));
    }
    std::sort(imports.begin(), imports.end());
    std::sort(finds.begin(), finds.end());
    std::printf("%d files in %d folders: import through the window %.1f ms, find %.1f ms, "
                "ratio %.2f (medians of 5); longest event-loop gap %.1f ms, longest time "
                "without a row on screen %.1f ms (worst of 5)\n",
                files, folders, imports[2], finds[2], imports[2] / finds[2],
                *std::max_element(gaps.begin(), gaps.end()),
                *std::max_element(blanks.begin(), blanks.end()));
    return 0;
}
