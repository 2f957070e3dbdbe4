// The long edits of a large list through the shown window, on a playlist of
// <entries> lines: saving it as an .m3u8, a search for moved files, a Delete
// while a folder import runs, a folder import while a find by row number
// runs (each batch of rows waits for the find to leave the names), and adding
// an .m3u of a million short lines (a foreign playlist is read up to 64 MiB),
// reading the list again after another program replaced the file, and Ctrl+Z
// after a clear. For each,
// how long it takes, the longest time the event loop went without turning
// (the window answers input and repaints only when it turns), and the peak
// memory above what was resident before.
//   bench_list_work_window [entries]
#include "app/tform1.h"
#include "benchsupport.h"
#include "playback/gstmediadevice.h"
#include "playlist/playlistmodel.h"
#include "playlist/rowfinder.h"

#include <cstdio>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

namespace {

struct Measure {
    double ms = 0;
    double longestGapMs = 0;
    double medianGapMs = 0;
    double p99GapMs = 0;
    long peakAboveKiB = 0;
};

template <typename Action, typename Done> Measure measure(Action action, Done done)
{
    QCoreApplication::processEvents();
    const long before = statusKiB("VmRSS:");
    resetPeak();
    EventLoopGapMeter gaps;
    QElapsedTimer timer;
    timer.start();
    action();
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    QCoreApplication::processEvents();
    return {double(timer.nsecsElapsed()) / 1e6, gaps.longestMs(), gaps.gapAtMs(0.5),
            gaps.gapAtMs(0.99), statusKiB("VmHWM:") - before};
}

// A folder of `files` small mp3 names in folders of a hundred, for the import.
QByteArray makeMusicFolder(const QString &root, int files)
{
    for (int i = 0; i < files; ++i) {
        const QString folder = root + QStringLiteral("/album %1").arg(i / 100);
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/%1.mp3").arg(i));
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot create %s", qPrintable(file.fileName()));
    }
    return QFile::encodeName(root);
}

void writeM3u(const QString &path, int count)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    QByteArray content = "#EXTM3U\n";
    for (int i = 0; i < count; ++i)
        content += "/m/" + QByteArray::number(i) + ".mp3\n";
    if (file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
}

void print(const char *what, const Measure &measured)
{
    std::printf("  %-34s %7.0f ms, event-loop gaps: longest %6.1f ms, 99th percentile %5.1f ms, "
                "median %4.1f ms, peak memory +%ld MiB  [goal: gap <= 16 ms]\n",
                what, measured.ms, measured.longestGapMs, measured.p99GapMs, measured.medianGapMs,
                measured.peakAboveKiB / 1024);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const qint64 entries = argc > 1 ? std::atoll(argv[1]) : 1000000;
    QTemporaryDir home;
    writeLargePlaylist(home.filePath(QStringLiteral("o_playlist.ini")), entries);
    const QString m3u = home.filePath(QStringLiteral("other.m3u"));
    writeM3u(m3u, 1000000);
    const QByteArray music = makeMusicFolder(home.filePath(QStringLiteral("music")), 3000);

    ReplyingDialogs dialogs;
    TForm1 window(std::make_unique<GstMediaDevice>(), dialogs, QFile::encodeName(home.path()));
    waitForRows(window);
    window.show();
    QCoreApplication::processEvents();
    std::printf("%lld entries\n", entries);
    const auto idle = [&] { return !window.isListBusy(); };

    QElapsedTimer idleFor;
    print("nothing, for a second (the baseline)",
          measure([&] { idleFor.start(); }, [&] { return idleFor.elapsed() >= 1000; }));

    dialogs.saveFileReply = QFile::encodeName(home.filePath(QStringLiteral("saved.m3u8")));
    print("\"Зберегти як плейліст…\"", measure([&] { window.SavePlaylistItemClick(); }, idle));

    dialogs.folderReply = QFile::encodeName(home.filePath(QStringLiteral("music")));
    print("moved-files search (nothing found)",
          measure([&] { window.FindMovedItemClick(); }, idle));

    dialogs.folderReply = music;
    const qint64 before = window.fileCount();
    print("Delete during a folder import", measure(
                                               [&] {
                                                   window.BitBtn2Click();
                                                   window.selectRow(int(before / 2));
                                                   window.ListBox1KeyDown(Qt::Key_Delete);
                                               },
                                               idle));
    if (window.fileCount() != before - 1 + 3000)
        qFatal("%d rows after the import and the delete", window.fileCount());

    // A number's end, a dot and a name that every such row begins like but
    // none has: only the rows whose numbers end so are looked through, each
    // compared far into its name, and the find starts again after every
    // batch of rows.
    const qint64 beforeFind = window.fileCount();
    RowFinder &finder = window.playlistModel().rowFinder();
    print("import while a find by number runs",
          measure(
              [&] {
                  finder.find(QStringLiteral("7. 7 - track title number x"), 0);
                  window.BitBtn2Click();
              },
              idle));
    finder.cancel();
    if (window.fileCount() != beforeFind + 3000)
        qFatal("%d rows after the import during the find", window.fileCount());

    dialogs.openFileReply = QFile::encodeName(m3u);
    const qint64 beforeM3u = window.fileCount();
    print("adding an .m3u of 1,000,000 entries",
          measure([&] { window.AddPlaylistItemClick(); }, idle));
    if (window.fileCount() != beforeM3u + 1000000)
        qFatal("%d rows after the .m3u", window.fileCount());

    // Another program puts a copy of the file in its place: the next command reads it again.
    const QString playlist = home.filePath(QStringLiteral("o_playlist.ini"));
    const QString copy = home.filePath(QStringLiteral("copy.ini"));
    if (!QFile::copy(playlist, copy) ||
        ::rename(QFile::encodeName(copy).constData(), QFile::encodeName(playlist).constData()) != 0)
        qFatal("cannot replace the playlist");
    const qint64 beforeReload = window.fileCount();
    print("reading the list again after an outside change",
          measure([&] { window.reloadChangedPlaylist(); }, idle));
    if (window.fileCount() != beforeReload)
        qFatal("%d rows after the reload", window.fileCount());

    window.BitBtn1Click();
    print("Ctrl+Z after \"-\"", measure([&] { window.RestoreListItemClick(); }, idle));
    if (window.fileCount() != beforeReload)
        qFatal("%d rows after the undo", window.fileCount());
    return 0;
}
