// Times the folder import's walk next to `find DIR -iname '*.mp3'` on the same
// generated tree, in the same run, with a warm cache.
//
//   bench_import_tree [files] [folders] [rounds]
//
// The walk runs through FolderImportJob, so the figure includes the worker thread and the
// delivery of every batch to this thread's event loop. A second figure adds what the
// window does with each batch: the lines appended to a file. While the job runs, a 1 ms
// timer measures the longest stretch in which the event loop did not turn.

#include "benchsupport.h"
#include "playlist/folderimportjob.h"
#include "playlist/foldertreewalker.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <ftw.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Makes a tree of empty files in a temporary directory, then lists it repeatedly in three ways:
// with find as a child process, with the import job alone, and with the job writing its paths to a
// file. Each way fills a Run; main gathers the times of all rounds for the medians but keeps only
// the last Run of each kind for the counts it prints and checks. The tree has to be complete
// before the first run, because those counts are compared with the number of files asked for.
extern char **environ;

namespace {

// timeFind leaves batches and longestGapMs at zero; only timeJob sets them.
struct Run {
    double ms = 0;
    qint64 found = 0;
    int batches = 0;
    double longestGapMs = 0;
};

bool makeFile(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    return fd >= 0 && ::close(fd) == 0;
}

// Artists of ten albums each; every album holds its share of tracks (one in seven with an
// upper-case extension) and a cover picture that does not match.
bool buildTree(const QByteArray &root, int files, int folders)
{
    const int albumsPerArtist = 10;
    int made = 0;
    for (int album = 0; album < folders; ++album) {
        // Album 23 becomes "Artist 2/Album 3 (2003)".
        const QByteArray artistDir =
            root + "/Artist " + QByteArray::number(album / albumsPerArtist);
        // mkdir makes one level only, so the first album of each ten has to create the artist's
        // folder before its own.
        if (album % albumsPerArtist == 0 && ::mkdir(artistDir.constData(), 0755) != 0)
            return false;
        const QByteArray albumDir = artistDir + "/Album " +
                                    QByteArray::number(album % albumsPerArtist) + " (200" +
                                    QByteArray::number(album % 10) + ")";
        if (::mkdir(albumDir.constData(), 0755) != 0 || !makeFile(albumDir + "/cover.jpg"))
            return false;
        // The remainder goes one file each to the first folders: 10 files in 4 folders give 3, 3,
        // 2 and 2, so the shares add up to exactly `files`.
        const int here = files / folders + (album < files % folders ? 1 : 0);
        for (int track = 1; track <= here; ++track, ++made) {
            // `made` runs on across folders, so files 0, 7, 14 and so on of the whole tree get
            // ".MP3". A walk that minded case would miss them and fail the count check at the end.
            const QByteArray name = QByteArray::number(track).rightJustified(2, '0') +
                                    " - Track number " + QByteArray::number(track) +
                                    (made % 7 == 0 ? ".MP3" : ".mp3");
            if (!makeFile(albumDir + '/' + name))
                return false;
        }
    }
    return made == files;
}

Run timeFind(const QByteArray &root)
{
    Run run;
    int out[2];
    if (::pipe(out) != 0)
        std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout must become the pipe before its original descriptors are closed; the
    // actions run in the order they are added.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    QByteArray rootArg = root;
    char find[] = "find";
    char iname[] = "-iname";
    char pattern[] = "*.mp3";
    char *argv[] = {find, rootArg.data(), iname, pattern, nullptr};

    QElapsedTimer clock;
    clock.start();
    pid_t pid;
    if (posix_spawnp(&pid, "find", &actions, nullptr, argv, environ) != 0)
        std::abort();
    ::close(out[1]);
    char buffer[1 << 16];
    // read reports the end only once no write end is open, which is why the parent has closed its
    // own copy. Emptying the pipe before waitpid also keeps find from blocking on a full one.
    for (;;) {
        const ssize_t got = ::read(out[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        // Counting newlines instead of splitting lines makes it harmless when a path straddles two
        // reads.
        run.found += std::count(buffer, buffer + got, '\n');
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Taken after waitpid, so the figure covers starting the process and its exit as well as the
    // walk.
    run.ms = clock.nsecsElapsed() / 1e6;
    ::close(out[0]);
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

// `sink`: when not empty, each batch is appended to this file, as the window does.
Run timeJob(const QByteArray &root, const QByteArray &sink)
{
    Run run;
    int fd = -1;
    if (!sink.isEmpty()) {
        fd = ::open(sink.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            std::abort();
    }
    FolderImportJob job;
    QEventLoop loop;
    QByteArray text;
    QObject::connect(&job, &FolderImportJob::found, [&](const QList<QByteArray> &paths) {
        run.found += paths.size();
        ++run.batches;
        if (fd >= 0) {
            text.clear();
            for (const QByteArray &path : paths) {
                text += path;
                text += '\n';
            }
            // One write per batch; a short write aborts the run like an error does, so no figure
            // comes from a partly written file.
            if (::write(fd, text.constData(), size_t(text.size())) != text.size())
                std::abort();
        }
    });
    // Connected before the job starts; this signal is what makes loop.exec() return.
    QObject::connect(&job, &FolderImportJob::finished, &loop, &QEventLoop::quit);

    QElapsedTimer clock;
    clock.start();
    EventLoopGapMeter gaps(Qt::PreciseTimer);
    job.start(root, "*.mp3");
    loop.exec();
    run.ms = clock.nsecsElapsed() / 1e6;
    run.longestGapMs = gaps.longestMs();
    if (fd >= 0)
        ::close(fd);
    return run;
}

// Takes a copy because it sorts. The list must not be empty; with an even count it gives the upper
// of the two middle values, so 6 rounds yield the fourth smallest.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int files = argc > 1 ? std::atoi(argv[1]) : 20000;
    const int folders = argc > 2 ? std::atoi(argv[2]) : 200;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 7;
    // atoi turns text that is no number into 0, which is refused here too. Zero folders would
    // divide by zero in buildTree, and zero rounds would leave median nothing to index.
    if (files <= 0 || folders <= 0 || rounds <= 0) {
        std::fprintf(stderr, "usage: %s [files] [folders] [rounds]\n", argv[0]);
        return 2;
    }

    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    // The tree gets its own subfolder so that the sink file, written beside it, stays out of the
    // walk.
    const QByteArray root = QFile::encodeName(dir.path()) + "/music";
    if (::mkdir(root.constData(), 0755) != 0 || !buildTree(root, files, folders)) {
        std::fprintf(stderr, "could not build the tree under %s\n", root.constData());
        return 1;
    }
    const QByteArray sink = QFile::encodeName(dir.path()) + "/o_playlist.ini";

    // Warm the cache (and the code paths) before timing anything.
    timeFind(root);
    timeJob(root, {});

    std::vector<double> findMs;
    std::vector<double> jobMs;
    std::vector<double> writeMs;
    Run find;
    Run job;
    Run written;
    double longestGap = 0;
    // The three kinds take turns within a round, so a slow spell of the machine tends to touch all
    // of them and distorts the ratios less.
    for (int round = 0; round < rounds; ++round) {
        find = timeFind(root);
        findMs.push_back(find.ms);
        job = timeJob(root, {});
        jobMs.push_back(job.ms);
        // Unlike the times, this is the worst value over all rounds, with and without the file.
        longestGap = std::max(longestGap, job.longestGapMs);
        written = timeJob(root, sink);
        writeMs.push_back(written.ms);
        longestGap = std::max(longestGap, written.longestGapMs);
    }
    const double findMedian = median(findMs);
    const double jobMedian = median(jobMs);
    const double writeMedian = median(writeMs);

    std::printf("tree: %d matching files in %d album folders (+%d covers), %d rounds, medians\n",
                files, folders, folders, rounds);
    std::printf("  find -iname '*.mp3'              %8.2f ms  (%lld lines)\n", findMedian,
                qlonglong(find.found));
    std::printf("  import job, batches to the loop  %8.2f ms  (%lld paths, %d batches)\n",
                jobMedian, qlonglong(job.found), job.batches);
    std::printf("  import job + lines to a file     %8.2f ms  (%lld paths)\n", writeMedian,
                qlonglong(written.found));
    // Below 1 the job was faster: 30 ms against 40 ms prints 0.75.
    std::printf("  ratio job / find                 %8.2f\n", jobMedian / findMedian);
    std::printf("  ratio job + file / find          %8.2f\n", writeMedian / findMedian);
    std::printf("  longest event-loop gap           %8.2f ms\n", longestGap);

    ::nftw(
        root.constData(),
        [](const char *path, const struct stat *, int, FTW *) { return ::remove(path); }, 16,
        FTW_DEPTH | FTW_PHYS);
    // A wrong count in any of the three last runs makes the exit status 1, though the figures have
    // been printed by then.
    return (find.found == files && job.found == files && written.found == files) ? 0 : 1;
}
