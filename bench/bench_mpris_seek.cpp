// A burst of bus Seek calls (or Next, or Previous) sent to a running player
// without waiting for the replies, while a second caller on a connection of its
// own asks for the Position every 50 ms. Prints the time until the burst's last
// reply, the second caller's longest wait, and the player's resident memory
// before the burst and once it has settled 2 s after the last reply.
//   bench_mpris_seek <player pid> <calls> [Seek|Next|Previous]

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QTimer>

namespace {

const QString kService = QStringLiteral("org.mpris.MediaPlayer2.ostrelplayer");
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");

long residentKiB(const QByteArray &pid)
{
    QFile status("/proc/" + pid + "/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// Asks for the Position every 50 ms on its own thread and bus connection, so
// that neither the burst's replies nor its sending delay the measurement.
class PositionPoller : public QThread {
public:
    std::atomic<qint64> longestNs{0};
    std::atomic<int> answered{0};
    std::atomic<int> failed{0};

protected:
    void run() override
    {
        QDBusConnection bus =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("poller"));
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [this, &bus] { ask(bus); });
        timer.start(50);
        exec();
        timer.stop();
        QDBusConnection::disconnectFromBus(QStringLiteral("poller"));
    }

private:
    void ask(QDBusConnection &bus)
    {
        QDBusMessage get = QDBusMessage::createMethodCall(
            kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("Get"));
        get << kPlayer << QStringLiteral("Position");
        auto sent = std::make_shared<QElapsedTimer>();
        sent->start();
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(get, 60000));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                         [this, sent](QDBusPendingCallWatcher *done) {
                             const qint64 ns = sent->nsecsElapsed();
                             qint64 seen = longestNs.load();
                             while (ns > seen && !longestNs.compare_exchange_weak(seen, ns)) {
                             }
                             (done->isError() ? failed : answered)++;
                             done->deleteLater();
                         });
    }
};

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <player pid> <calls> [Seek|Next|Previous]\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    const QByteArray pid = argv[1];
    const int calls = std::max(1, std::atoi(argv[2]));
    const QString method = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("Seek");
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "no session bus\n");
        return 1;
    }
    const long rssBefore = residentKiB(pid);

    PositionPoller poller;
    poller.start();
    QThread::msleep(500); // a few quiet answers first

    int replies = 0;
    int errors = 0;
    qint64 lastReplyNs = 0;
    QElapsedTimer burst;
    burst.start();
    for (int i = 0; i < calls; ++i) {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kPlayer, method);
        if (method == u"Seek")
            call << qlonglong(i % 2 ? -1000000 : 1000000);
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 600000));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                         [&](QDBusPendingCallWatcher *done) {
                             lastReplyNs = burst.nsecsElapsed();
                             ++(done->isError() ? errors : replies);
                             done->deleteLater();
                             if (replies + errors == calls)
                                 app.quit();
                         });
    }
    const qint64 sentNs = burst.nsecsElapsed();
    app.exec();

    // The second caller keeps asking while the player settles.
    QThread::msleep(2000);
    poller.quit();
    poller.wait();
    const long rssAfter = residentKiB(pid);

    std::printf("%-32s%d in %.0f ms\n", qPrintable(method + QStringLiteral(" calls sent")), calls,
                sentNs / 1e6);
    std::printf("last reply after                %.0f ms (%d answered, %d errors)\n",
                lastReplyNs / 1e6, replies, errors);
    std::printf("second caller's longest wait    %.1f ms (%d Position answers, %d errors)\n",
                poller.longestNs.load() / 1e6, poller.answered.load(), poller.failed.load());
    std::printf("player RSS before / 2 s after   %ld / %ld KiB (%+ld KiB)\n", rssBefore, rssAfter,
                rssAfter - rssBefore);
    return errors == 0 ? 0 : 1;
}
