// Deleting one row, clearing the list and restoring it through the shown window, on a
// playlist of <entries> lines: how long each takes, the longest time the
// event loop went without turning (the window repaints only when it turns),
// and the memory the process took on top of what the loaded list holds.
//   bench_delete_window [entries]
#include "app/playlistview.h"
#include "app/tform1.h"
#include "benchsupport.h"
#include "playback/gstmediadevice.h"
#include "playlist/playlistremovaljob.h"

#include <algorithm>
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

namespace {} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const qint64 entries = argc > 1 ? std::atoll(argv[1]) : 1000000;
    QTemporaryDir home;
    const QString playlistPath = home.filePath(QStringLiteral("o_playlist.ini"));
    writeLargePlaylist(playlistPath, entries);
    const qint64 fileKiB = QFileInfo(playlistPath).size() / 1024;

    SilentDialogs dialogs;
    QElapsedTimer loading;
    loading.start();
    TForm1 window(std::make_unique<GstMediaDevice>(), dialogs, QFile::encodeName(home.path()));
    waitForRows(window);
    window.show();
    QCoreApplication::processEvents();
    const double loadMs = double(loading.nsecsElapsed()) / 1e6;
    const long loadedKiB = statusKiB("VmRSS:");
    auto *removal = window.findChild<PlaylistRemovalJob *>();

    window.selectRow(int(entries / 2));
    const WorkMeasure deletion = measureWork([&] { window.ListBox1KeyDown(Qt::Key_Delete); },
                                             [&] { return !removal->isRunning(); });
    if (window.fileCount() != entries - 1)
        qFatal("%d rows after the delete", window.fileCount());
    const WorkMeasure clearing = measureWork([&] { window.BitBtn1Click(); }, [] { return true; });
    // A long list is read back on a worker: the restore ends with its rows shown.
    const WorkMeasure restoring =
        measureWork([&] { window.RestoreListItemClick(); }, [&] { return !window.isListBusy(); });
    if (window.fileCount() != entries - 1)
        qFatal("%d rows after the restore", window.fileCount());

    std::printf("%lld entries (%lld KiB file): window up in %.0f ms holding %ld KiB\n"
                "  delete one row: %.0f ms, longest event-loop gap %.1f ms, peak %ld KiB above "
                "the loaded list\n"
                "  clear:          %.0f ms, longest event-loop gap %.1f ms\n"
                "  restore:        %.0f ms, longest event-loop gap %.1f ms\n",
                entries, fileKiB, loadMs, loadedKiB, deletion.ms, deletion.longestGapMs,
                deletion.peakAboveKiB, clearing.ms, clearing.longestGapMs, restoring.ms,
                restoring.longestGapMs);
    return 0;
}
