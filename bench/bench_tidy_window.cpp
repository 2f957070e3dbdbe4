// "Прибрати повтори" and "Прибрати відсутні файли" through the shown window on
// a playlist of <entries> lines: the first count the list's menu waits for,
// the menu opened again on the unchanged file, then each tidy-up (the list
// brought back by "Повернути список" between them): how long each takes, the
// longest time the event loop went without turning (the window repaints only
// when it turns), and the memory the process took on top of what it held
// before; each beside the goal it is held to.
// A tenth of the lines repeat the line five above them; of the rest, a
// quarter name one of 1,000 files that exist, the others files that do not.
//   bench_tidy_window [entries]
#include "app/tform1.h"
#include "benchsupport.h"
#include "playback/gstmediadevice.h"
#include "playlist/playlistremovaljob.h"
#include "playlist/tidycensus.h"

#include <fstream>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMenu>
#include <QTemporaryDir>
#include <string>
#include <vector>

namespace {

std::string lineFor(qint64 i, const std::string &realDir)
{
    if (i % 4 == 0)
        return realDir + "/f" + std::to_string(i % 1000) + ".mp3";
    return "/home/listener/Music/Artist " + std::to_string(i / 1000) + "/Album " +
           std::to_string(i / 10 % 100) + "/" + std::to_string(i % 10) + " - Track title number " +
           std::to_string(i) + ".mp3";
}

void writeTidyPlaylist(const QString &path, qint64 count, const QString &realDir)
{
    const std::string real = QFile::encodeName(realDir).toStdString();
    for (int i = 0; i < 1000; ++i) {
        QFile file(QDir(realDir).filePath(QStringLiteral("f%1.mp3").arg(i)));
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot make %s", qPrintable(file.fileName()));
    }
    std::ofstream file(path.toStdString(), std::ios::binary);
    for (qint64 i = 0; i < count; ++i)
        file << (i % 10 == 9 ? lineFor(i - 5, real) : lineFor(i, real)) << '\n';
    if (!file)
        qFatal("cannot write %s", qPrintable(path));
}

void print(const char *what, const WorkMeasure &m, const char *goal)
{
    std::printf("  %-30s %8.0f ms, longest event-loop gap %6.1f ms, peak %8ld KiB above before"
                "  [goal: %s]\n",
                what, m.ms, m.longestGapMs, m.peakAboveKiB, goal);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const qint64 entries = argc > 1 ? std::atoll(argv[1]) : 1000000;
    QTemporaryDir home;
    QTemporaryDir real;
    const QString playlistPath = home.filePath(QStringLiteral("o_playlist.ini"));
    writeTidyPlaylist(playlistPath, entries, real.path());
    const qint64 fileKiB = QFileInfo(playlistPath).size() / 1024;

    SilentDialogs dialogs;
    TForm1 window(std::make_unique<GstMediaDevice>(), dialogs, QFile::encodeName(home.path()));
    waitForRows(window);
    window.show();
    QCoreApplication::processEvents();
    const long loadedKiB = statusKiB("VmRSS:");
    auto *removal = window.findChild<PlaylistRemovalJob *>();
    auto *census = window.findChild<TidyCensus *>();
    std::printf("%lld entries (%lld KiB file), window holding %ld KiB\n", entries, fileKiB,
                loadedKiB);

    const auto openMenu = [&] {
        return measureWork([&] { window.ListBox1ContextPopup(QPoint(5, 5)); },
                           [&] { return !census->isRunning(); });
    };
    const char *reopenGoal = "state known <= 100 ms at 1M, <= 300 ms at 10M";
    const WorkMeasure first = openMenu();
    window.PopupMenu1->hide();
    print("first count for the menu:", first, "<= 3 s and <= 16 bytes an entry at 10M");
    std::printf("    %.1f bytes an entry above before\n",
                double(first.peakAboveKiB) * 1024.0 / double(entries));
    const WorkMeasure again = openMenu();
    window.PopupMenu1->hide();
    print("menu again, file unchanged:", again, reopenGoal);

    const auto tidy = [&](QAction *item, const char *name) {
        if (!item->isEnabled())
            qFatal("%s is not offered", qPrintable(item->text()));
        const WorkMeasure tidying =
            measureWork([&] { item->trigger(); }, [&] { return !removal->isRunning(); });
        print(name, tidying, "every event answered within 16 ms");
        std::printf("    %d entries left\n", window.fileCount());
    };
    tidy(window.RemoveRepeatsItem, "remove repeats:");
    const WorkMeasure restoring =
        measureWork([&] { window.RestoreListItemClick(); }, [&] { return !window.isListBusy(); });
    print("restore the list:", restoring, "-");
    if (window.fileCount() != entries)
        qFatal("%d rows after the restore", window.fileCount());
    const WorkMeasure restored = openMenu();
    window.PopupMenu1->hide();
    print("menu after the restore:", restored, "-");
    tidy(window.RemoveMissingItem, "remove missing files:");
    return 0;
}
