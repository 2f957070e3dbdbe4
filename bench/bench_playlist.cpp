// Playlist costs on large files: loading 1,000,000 lines, reading back the
// path of entry 999,999, telling whether another program changed the file,
// and deleting one row of a 100,000-entry playlist through the window's
// Delete handler.
#include "app/tform1.h"
#include "benchsupport.h"
#include "playback/gstmediadevice.h"
#include "playlist/playlistfile.h"

#include <algorithm>
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <vector>

namespace {

// Takes its samples by value, so the sort leaves the caller's order alone. The list must not be
// empty. An odd count gives the true middle: of 7 samples, index 3 is the fourth smallest.
double medianMs(std::vector<qint64> ns)
{
    std::sort(ns.begin(), ns.end());
    return double(ns[ns.size() / 2]) / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    // Has to be set before the QApplication is constructed, because that is when Qt picks its
    // platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QByteArray home = QFile::encodeName(dir.path());
    const QString playlistPath = dir.filePath(QStringLiteral("o_playlist.ini"));

    writePlaylist(playlistPath, 1000000);
    PlaylistFile playlist(home);
    std::vector<qint64> load, read, check;
    for (int i = 0; i < 7; ++i) {
        QElapsedTimer timer;
        timer.start();
        const PlaylistFile::Loaded loaded = playlist.load();
        load.push_back(timer.nsecsElapsed());
        // Checked after the clock is read, so neither this test nor freeing the loaded list at the
        // end of the round is timed.
        if (loaded.names.size() != 1000000)
            qFatal("loaded %lld names", static_cast<long long>(loaded.names.size()));
    }
    for (int i = 0; i < 101; ++i) {
        QElapsedTimer timer;
        timer.start();
        // Entries are indexed from 0, so 999998 is the 999,999th line, and the number in its file
        // name is zero-based too.
        const QByteArray path = playlist.readEntry(999998);
        read.push_back(timer.nsecsElapsed());
        if (!path.endsWith("number 999998.mp3"))
            qFatal("read %s", path.constData());
    }
    for (int i = 0; i < 1001; ++i) {
        QElapsedTimer timer;
        timer.start();
        const bool unchanged = playlist.isUnchanged();
        check.push_back(timer.nsecsElapsed());
        if (!unchanged)
            qFatal("the playlist reads as changed");
    }
    std::printf("load 1,000,000 lines: %.1f ms (median of %zu)\n", medianMs(load), load.size());
    std::printf("read path of entry 999,999: %.3f ms (median of %zu)\n", medianMs(read),
                read.size());
    std::printf("check 1,000,000 lines for outside changes: %.4f ms (median of %zu)\n",
                medianMs(check), check.size());

    SilentDialogs dialogs;
    std::vector<qint64> remove;
    for (int i = 0; i < 7; ++i) {
        // Each deletion leaves the playlist one row short, so every round writes it afresh and
        // opens a new window on it. The setup and the selection stay outside the timer.
        writePlaylist(playlistPath, 100000);
        TForm1 window(std::make_unique<GstMediaDevice>(), dialogs, home);
        waitForRows(window);
        window.selectRow(50000);
        QElapsedTimer timer;
        timer.start();
        window.ListBox1KeyDown(Qt::Key_Delete);
        waitForRows(window); // a file this long is rewritten on a worker
        remove.push_back(timer.nsecsElapsed());
        // One row fewer than the 100,000 written shows that the deletion took place before its
        // time is counted.
        if (window.fileCount() != 99999)
            qFatal("delete left %d entries", window.fileCount());
    }
    std::printf("delete one row of 100,000, to its rows shown: %.1f ms (median of %zu)\n",
                medianMs(remove), remove.size());
    return 0;
}
