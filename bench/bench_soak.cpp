// Soak: a long playlist of short tracks played end to end through the window
// and the GStreamer device into a fake sink that keeps real time. As each
// track starts it samples the resident memory (now and peak) and the open
// file descriptors; at the end it prints how they moved from track 50 on.
//   bench_soak <dir> [end-check-ms]
// plays <dir>/o_playlist.ini from its first row. The window checks for the end
// of a track once a second; end-check-ms (default 50) shortens that wait so
// that 500 tracks of 0.2 s take minutes, not a quarter of an hour.
#include "app/tform1.h"
#include "app/userdialogs.h"
#include "core/heaparenas.h"
#include "playback/gstmediadevice.h"

#include <cstdio>
#include <dirent.h>
#include <malloc.h>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QSlider>
#include <QTimer>

namespace {

// A track number counted from 1, so its sample sits at index 49. Whatever the earlier tracks add
// to the peak is already in the baseline.
constexpr int firstCompared = 50;
// 5120 KiB, and the growth has to stay below it: 5119 passes, 5120 fails.
constexpr long rssGrowthLimitKiB = 5 * 1024;

// Answers for the absent user, so no dialog can hold up the run: questions get no, and file
// choosers return an empty path. Messages are counted because a single one fails the run.
class CountingDialogs : public UserDialogs {
public:
    void showMessage(const QString &, const QString &text, const QString & = {}) override
    {
        ++messages;
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    }
    bool ask(const QString &, const QString &) override { return false; }
    QByteArray browseForFolder(const QString &) override { return {}; }
    QByteArray openFile(const QString &, const QString &) override { return {}; }
    QByteArray saveFile(const QString &, const QString &, const QByteArray &) override
    {
        return {};
    }
    int messages = 0;
};

struct Sample {
    long rssKiB = 0;
    long peakKiB = 0;
    long heapKiB = 0; // allocated through malloc and not freed
    int fds = 0;
};

// Reads the number that follows the field's name, or gives -1 when the field is absent. From
// "VmRSS:", a tab and "5120 kB", trimming drops the blanks in front and the split at the space
// leaves 5120.
long statusKiB(const QByteArray &status, const char *field)
{
    const qsizetype at = status.indexOf(field);
    if (at < 0)
        return -1;
    return status.mid(at + qstrlen(field)).trimmed().split(' ').first().toLong();
}

// Each entry of /proc/self/fd is one open descriptor of this process, apart from "." and "..",
// which the dot test skips. Returns -1 when the directory cannot be opened.
int openDescriptors()
{
    DIR *dir = ::opendir("/proc/self/fd");
    if (!dir)
        return -1;
    int count = 0;
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.')
            ++count;
    }
    ::closedir(dir);
    return count - 1; // the one opendir holds
}

Sample sample()
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read /proc/self/status");
    const QByteArray status = file.readAll();
    // Closed before the descriptors are counted, or this file would be counted as one of them.
    file.close();
    return {statusKiB(status, "VmRSS:"), statusKiB(status, "VmHWM:"),
            long(mallinfo2().uordblks / 1024), openDescriptors()};
}

} // namespace

int main(int argc, char **argv)
{
    // As the player does.
    LimitHeapArenas();
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_soak <dir> [end-check-ms]\n");
        return 2;
    }
    const QByteArray dir = argv[1];
    const int endCheckMs = argc > 2 ? QByteArray(argv[2]).toInt() : 50;

    CountingDialogs dialogs;
    auto gst = std::make_unique<GstMediaDevice>("fakesink sync=true");
    // Taken before the move below empties gst; the polling needs the device after the window has
    // received it.
    GstMediaDevice *device = gst.get();
    TForm1 window(std::move(gst), dialogs, dir);
    window.povt->setChecked(false);
    window.Timer1->setInterval(endCheckMs);
    const int tracks = window.fileCount();
    // At least 51 tracks are needed, so that one or more follow the baseline at track 50.
    if (tracks < firstCompared + 1) {
        std::fprintf(stderr, "need more than %d tracks, found %d\n", firstCompared, tracks);
        return 2;
    }

    QList<Sample> samples; // one per track, taken as it starts
    QByteArray current;
    QElapsedTimer clock;
    QElapsedTimer sinceStart; // of the last track
    QTimer poll;
    poll.setInterval(2);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // A new track is recognised by its file name alone, so neighbouring rows must name
        // different files: a repeat would get no sample, and the count would never reach the
        // number of tracks.
        if (device->fileName() != current && device->deviceId() != 0) {
            current = device->fileName();
            sinceStart.start();
            samples << sample();
            const qsizetype track = samples.size();
            if (track == 1 || track % 50 == 0) {
                const Sample &s = samples.last();
                std::printf("track %4lld  rss %6ld KiB  peak %6ld KiB  heap %6ld KiB  fds %3d  "
                            "%6.1f s\n",
                            static_cast<long long>(track), s.rssKiB, s.peakKiB, s.heapKiB, s.fds,
                            double(clock.elapsed()) / 1000.0);
                std::fflush(stdout);
            }
        }
        // The last sample is taken as the last track starts, so the run goes on until the slider
        // is disabled as well.
        if (samples.size() == tracks && !window.TrackBar2->isEnabled())
            QCoreApplication::quit();
        // The clock is invalid until the first track has been sampled, and restarts with each one.
        // Ten seconds therefore has to exceed the longest track plus the wait for its end check.
        if (sinceStart.isValid() && sinceStart.elapsed() > 10000) {
            std::fprintf(stderr, "no track started for 10 s after track %lld\n",
                         static_cast<long long>(samples.size()));
            std::fprintf(stderr, "then: position %d of %d ms in %s, slider %d of %d (%s), row %d\n",
                         device->position(), device->trackLength(), device->fileName().constData(),
                         window.TrackBar2->value(), window.TrackBar2->maximum(),
                         window.TrackBar2->isEnabled() ? "enabled" : "disabled",
                         window.selectedRow());
            // Only leaves the event loop: the report below is still printed, and too few samples
            // make it a FAIL.
            QCoreApplication::quit();
        }
    });
    clock.start();
    window.selectRow(0);
    window.ListBox1DblClick();
    // Started after the double click, yet the first track is not missed: current is still empty,
    // so the first tick that finds a loaded device takes its sample.
    poll.start();
    QCoreApplication::exec();

    // The baseline at index 49 exists only once 50 samples have been taken.
    if (samples.size() < firstCompared) {
        std::printf("FAIL: only %lld tracks played\n", static_cast<long long>(samples.size()));
        return 1;
    }
    const Sample &from = samples[firstCompared - 1];
    const Sample &to = samples.last();
    int mostFds = 0;
    int fewestFds = from.fds;
    // Starts at the baseline itself, so the range printed includes its descriptors.
    for (qsizetype i = firstCompared - 1; i < samples.size(); ++i) {
        mostFds = std::max(mostFds, samples[i].fds);
        fewestFds = std::min(fewestFds, samples[i].fds);
    }
    // VmHWM is the kernel's high-water mark, so a spike between two samples still counts, even if
    // the memory was given back before the next one.
    const long growth = to.peakKiB - from.peakKiB;
    std::printf("tracks played: %lld in %.1f s, messages: %d\n",
                static_cast<long long>(samples.size()), double(clock.elapsed()) / 1000.0,
                dialogs.messages);
    std::printf("peak rss: %ld KiB at track %d, %ld KiB at track %lld: growth %ld KiB "
                "(limit %ld KiB)\n",
                from.peakKiB, firstCompared, to.peakKiB, static_cast<long long>(samples.size()),
                growth, rssGrowthLimitKiB);
    std::printf("rss now: %ld KiB at track %d, %ld KiB at the last\n", from.rssKiB, firstCompared,
                to.rssKiB);
    std::printf("heap in use: %ld KiB at track %d, %ld KiB at the last\n", from.heapKiB,
                firstCompared, to.heapKiB);
    std::printf("open descriptors from track %d on: %d to %d (%d at track %d, %d at the last)\n",
                firstCompared, fewestFds, mostFds, from.fds, firstCompared, to.fds);
    // Descriptors are judged by the last sample against the baseline; a passing rise in between
    // shows in the printed range but does not fail the run.
    const bool pass = samples.size() == tracks && dialogs.messages == 0 &&
                      growth < rssGrowthLimitKiB && to.fds <= from.fds;
    std::printf("%s\n", pass ? "PASS" : "FAIL");
    return pass ? 0 : 1;
}
