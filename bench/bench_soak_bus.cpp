// Soak through the session bus: a running player is sent Next every
// <next-ms> for <seconds>, while its player properties (metadata, position,
// status) are asked for 20 times a second, as a desktop's panel does.
// Samples the player's resident memory, threads and open descriptors every
// 10 s; at the end prints how they moved after the first minute and PASS when
// the memory stayed within 2 MiB of what it was then (and the descriptors
// within a few).
//   bench_soak_bus <player pid> <seconds> <next-ms>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QTimer>

namespace {

const QString kService = QStringLiteral("org.mpris.MediaPlayer2.ostrelplayer");
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
constexpr qint64 kSettleMs = 60 * 1000;
constexpr long kGrowthLimitKiB = 2 * 1024;
// Pipelines still being let go hold a few descriptors.
constexpr int kDescriptorSlack = 4;

struct Sample {
    qint64 atMs = 0;
    long rssKiB = -1;
    long threads = -1;
    int fds = -1;
};

long statusField(const QByteArray &status, const char *field)
{
    const qsizetype at = status.indexOf(field);
    if (at < 0)
        return -1;
    return status.mid(at + qstrlen(field)).simplified().split(' ').value(0).toLong();
}

Sample sampleOf(const QByteArray &pid, qint64 atMs)
{
    Sample sample;
    sample.atMs = atMs;
    QFile file("/proc/" + pid + "/status");
    if (!file.open(QIODevice::ReadOnly))
        return sample;
    const QByteArray status = file.readAll();
    sample.rssKiB = statusField(status, "VmRSS:");
    sample.threads = statusField(status, "Threads:");
    sample.fds = int(QDir(QString::fromLatin1("/proc/" + pid + "/fd"))
                         .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)
                         .size());
    return sample;
}

void print(const Sample &sample, int nexts)
{
    std::printf("%6.0f s  rss %6ld KiB  threads %3ld  fds %3d  Next calls %d\n",
                double(sample.atMs) / 1000.0, sample.rssKiB, sample.threads, sample.fds, nexts);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench_soak_bus <player pid> <seconds> <next-ms>\n");
        return 2;
    }
    const QByteArray pid = argv[1];
    const qint64 runMs = QByteArray(argv[2]).toLongLong() * 1000;
    const int nextMs = QByteArray(argv[3]).toInt();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "no session bus\n");
        return 2;
    }
    const auto call = [&bus](const QString &interface, const QString &method,
                             const QVariantList &arguments = {}) {
        QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, interface, method);
        message.setArguments(arguments);
        bus.asyncCall(message);
    };

    QElapsedTimer clock;
    clock.start();
    QList<Sample> samples{sampleOf(pid, 0)};
    int nexts = 0;
    print(samples.last(), nexts);
    call(kPlayer, QStringLiteral("Play"));

    QTimer next;
    QObject::connect(&next, &QTimer::timeout, [&] {
        call(kPlayer, QStringLiteral("Next"));
        ++nexts;
    });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"),
             {kPlayer});
    });
    QTimer measure;
    QObject::connect(&measure, &QTimer::timeout, [&] {
        samples << sampleOf(pid, clock.elapsed());
        print(samples.last(), nexts);
        if (samples.last().rssKiB < 0 || clock.elapsed() >= runMs)
            QCoreApplication::quit();
    });
    next.start(nextMs);
    poll.start(50);
    measure.start(10000);
    QCoreApplication::exec();

    const auto settled = std::find_if(samples.cbegin(), samples.cend(),
                                      [](const Sample &s) { return s.atMs >= kSettleMs; });
    if (settled == samples.cend() || samples.last().rssKiB < 0) {
        std::printf("FAIL: the player went away, or the run was shorter than a minute\n");
        return 1;
    }
    long most = settled->rssKiB;
    long fewest = settled->rssKiB;
    for (auto s = settled; s != samples.cend(); ++s) {
        most = std::max(most, s->rssKiB);
        fewest = std::min(fewest, s->rssKiB);
    }
    // Descriptors come and go with the pipelines being let go: a leak shows
    // as the fewest of the last third above the most of the first minute.
    int firstMinuteFds = 0;
    for (auto s = samples.cbegin(); s != settled + 1; ++s)
        firstMinuteFds = std::max(firstMinuteFds, s->fds);
    int lastThirdFds = samples.last().fds;
    for (auto s = samples.cend() - std::max<qsizetype>(1, samples.size() / 3); s != samples.cend();
         ++s)
        lastThirdFds = std::min(lastThirdFds, s->fds);
    const Sample &last = samples.last();
    std::printf("rss at %.0f s: %ld KiB; afterwards %ld to %ld KiB, %ld KiB at the end "
                "(growth %ld KiB, limit %ld KiB)\n",
                double(settled->atMs) / 1000.0, settled->rssKiB, fewest, most, last.rssKiB,
                most - settled->rssKiB, kGrowthLimitKiB);
    std::printf("fds: at most %d in the first minute, at least %d in the last third (slack %d); "
                "threads %ld -> %ld; %d Next calls\n",
                firstMinuteFds, lastThirdFds, kDescriptorSlack, settled->threads, last.threads,
                nexts);
    const bool pass = most - settled->rssKiB <= kGrowthLimitKiB &&
                      lastThirdFds <= firstMinuteFds + kDescriptorSlack;
    std::printf("%s\n", pass ? "PASS" : "FAIL");
    return pass ? 0 : 1;
}
