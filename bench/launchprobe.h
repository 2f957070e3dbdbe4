#pragma once

// What bench_startup and bench_bare_window report about one start, with Qt
// alone (the bare window links nothing else): the wall-clock time of the
// window's first paint, then, once the process has gone quiet, the time of its
// last busy moment and the memory it holds.

#include <chrono>
#include <cstdio>
#include <ctime>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QObject>
#include <QTimer>
#include <sys/resource.h>

namespace LaunchProbe {

inline long long wallNs()
{
    return static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                      std::chrono::system_clock::now().time_since_epoch())
                                      .count());
}

inline double cpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// A field of /proc/self/status in KiB (VmRSS:, VmHWM:), or -1.
inline long statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// Installed on the window before it is shown. Prints
//   painted_ns <wall clock once the first paint has reached the window>
//   idle_ns <wall clock of the last moment the process used CPU>
//   rss_kib <resident memory then>   peak_rss_kib <the peak>
// and quits. Quiet means under 0.5 ms of CPU in each 10 ms for 300 ms on end.
class Probe : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_painted) {
            m_painted = true;
            QTimer::singleShot(0, this, [this] {
                std::printf("painted_ns %lld\n", wallNs());
                std::fflush(stdout);
                watchForQuiet();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void watchForQuiet()
    {
        m_lastCpu = cpuMs();
        m_lastBusyNs = wallNs();
        m_sinceBusy.start();
        m_sample.setInterval(10);
        QObject::connect(&m_sample, &QTimer::timeout, this, [this] {
            const double cpu = cpuMs();
            if (cpu - m_lastCpu > 0.5) {
                m_lastBusyNs = wallNs();
                m_sinceBusy.restart();
            }
            m_lastCpu = cpu;
            if (m_sinceBusy.elapsed() < 300)
                return;
            std::printf("idle_ns %lld\nrss_kib %ld\npeak_rss_kib %ld\n", m_lastBusyNs,
                        statusKiB("VmRSS:"), statusKiB("VmHWM:"));
            std::fflush(stdout);
            QCoreApplication::quit();
        });
        m_sample.start();
    }

    bool m_painted = false;
    QTimer m_sample;
    QElapsedTimer m_sinceBusy;
    double m_lastCpu = 0;
    long long m_lastBusyNs = 0;
};

} // namespace LaunchProbe
