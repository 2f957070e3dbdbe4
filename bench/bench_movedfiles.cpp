// Times finding moved playlist entries again next to `find DIR` on the same tree,
// in the same run, with a warm cache.
//
//   bench_movedfiles [files] [rounds]
//
// A playlist of `files` entries names a collection that has since moved from
// .../old/Music to .../new/Collection; half of the entries are marked missing. Each
// round runs one MovedFileFinder::find() (the walk of the new tree, the index of the
// names looked for and the match of every missing entry) and one `find DIR` whose
// output is read to the end. The medians are printed.

#include "playlist/movedfilefinder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

constexpr int kAlbumsPerArtist = 10;
constexpr int kTracksPerAlbum = 100;

bool makeFile(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    return fd >= 0 && ::close(fd) == 0;
}

// The path of track `index` below `root`: artists of ten albums of a hundred tracks,
// with track names repeating from album to album, as real collections do.
QByteArray trackPath(const QByteArray &root, int index)
{
    const int album = index / kTracksPerAlbum;
    const int track = index % kTracksPerAlbum + 1;
    return root + "/Artist " + QByteArray::number(album / kAlbumsPerArtist) + "/Album " +
           QByteArray::number(album % kAlbumsPerArtist) + "/" +
           QByteArray::number(track).rightJustified(2, '0') + " - Track " +
           QByteArray::number(track) + ".mp3";
}

bool buildTree(const QByteArray &root, int files)
{
    for (int index = 0; index < files; ++index) {
        const QByteArray path = trackPath(root, index);
        if (index % kTracksPerAlbum == 0) {
            const QByteArray album = path.left(path.lastIndexOf('/'));
            const QByteArray artist = album.left(album.lastIndexOf('/'));
            if ((::mkdir(artist.constData(), 0755) != 0 && errno != EEXIST) ||
                ::mkdir(album.constData(), 0755) != 0)
                return false;
        }
        if (!makeFile(path))
            return false;
    }
    return true;
}

double timeFind(const QByteArray &root, qint64 *lines)
{
    int out[2];
    if (::pipe(out) != 0)
        std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    QByteArray rootArg = root;
    char find[] = "find";
    char *argv[] = {find, rootArg.data(), nullptr};

    QElapsedTimer clock;
    clock.start();
    pid_t pid;
    if (posix_spawnp(&pid, "find", &actions, nullptr, argv, environ) != 0)
        std::abort();
    ::close(out[1]);
    *lines = 0;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(out[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        *lines += std::count(buffer, buffer + got, '\n');
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    const double ms = clock.nsecsElapsed() / 1e6;
    ::close(out[0]);
    posix_spawn_file_actions_destroy(&actions);
    return ms;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    const int files = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    QTemporaryDir dir;
    const QByteArray base = QByteArray(dir.path().toLocal8Bit());
    const QByteArray newRoot = base + "/new/Collection";
    if (!dir.isValid() || ::mkdir((base + "/new").constData(), 0755) != 0 ||
        ::mkdir(newRoot.constData(), 0755) != 0 || !buildTree(newRoot, files)) {
        std::fprintf(stderr, "cannot build the tree under %s\n", base.constData());
        return 1;
    }

    NameList entries;
    std::vector<bool> missing(static_cast<size_t>(files));
    for (int index = 0; index < files; ++index) {
        entries.append(trackPath(base + "/old/Music", index));
        missing[size_t(index)] = index % 2 == 0;
    }

    qint64 findLines = 0;
    timeFind(newRoot, &findLines); // warms the cache
    std::vector<double> finderMs;
    std::vector<double> findMs;
    Relocation last;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer clock;
        clock.start();
        last = MovedFileFinder(newRoot).find(entries, missing);
        finderMs.push_back(clock.nsecsElapsed() / 1e6);
        findMs.push_back(timeFind(newRoot, &findLines));
    }

    const double finder = median(finderMs);
    const double find = median(findMs);
    std::printf("tree: %d files in %lld folders; playlist: %lld entries, %lld missing\n", files,
                static_cast<long long>(last.foldersVisited), static_cast<long long>(entries.size()),
                static_cast<long long>(last.missing));
    std::printf("found again: %lld, ambiguous: %lld, not found: %lld\n",
                static_cast<long long>(last.found), static_cast<long long>(last.ambiguous),
                static_cast<long long>(last.notFound));
    std::printf("walk+match: %.1f ms   find DIR: %.1f ms (%lld lines)   ratio: %.2f  "
                "(median of %d)\n",
                finder, find, static_cast<long long>(findLines), finder / find, rounds);
    return last.found == last.missing ? 0 : 1;
}
