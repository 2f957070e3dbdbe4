// Storing the cover picture of a track that starts, a picture of 16 MiB in a
// fresh cache: the time a store takes on the calling thread (as it was done
// on the GUI thread), and the longest time the event loop goes without
// turning while CoverArtStore writes it on its worker. Median of <runs>.
//   bench_cover_store [runs]
#include "benchsupport.h"
#include "mpris/coverartcache.h"
#include "mpris/coverartstore.h"

#include <algorithm>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <vector>

namespace {

QByteArray picture(int run)
{
    QByteArray image(16 * 1024 * 1024 - 1, Qt::Uninitialized);
    QRandomGenerator random(quint32(run) + 1);
    random.fillRange(reinterpret_cast<quint32 *>(image.data()), image.size() / 4);
    return "\x89PNG\r\n\x1a\n" + image.mid(8);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = std::max(1, argc > 1 ? std::atoi(argv[1]) : 5);
    std::vector<double> direct;
    std::vector<double> gaps;
    for (int run = 0; run < runs; ++run) {
        QTemporaryDir cache;
        const QString folder = CoverArtCache::folderUnder(cache.path());
        const QByteArray image = picture(run);
        QElapsedTimer timer;
        timer.start();
        if (CoverArtCache(folder).store(image, "image/png").isEmpty())
            qFatal("the picture was not kept");
        direct.push_back(double(timer.nsecsElapsed()) / 1e6);

        QTemporaryDir other;
        CoverArtStore store(CoverArtCache::folderUnder(other.path()));
        bool done = false;
        bool stored = false;
        QObject::connect(&store, &CoverArtStore::stored, [&](quint64, const QString &file) {
            done = true;
            stored = !file.isEmpty();
        });
        QByteArray copy = picture(run + 100);
        QCoreApplication::processEvents();
        EventLoopGapMeter meter;
        store.store(std::move(copy), "image/png", 1);
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        gaps.push_back(meter.longestMs());
        if (!stored)
            qFatal("the picture was not kept");
    }
    std::printf("16 MiB cover, median of %d: stored on the calling thread in %.1f ms; "
                "through CoverArtStore the longest event-loop gap is %.1f ms\n",
                runs, median(direct), median(gaps));
    return 0;
}
