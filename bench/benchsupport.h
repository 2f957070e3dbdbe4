#pragma once

#include "app/userdialogs.h"

#include <algorithm>
#include <cstdio>
#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <sys/resource.h>
#include <vector>

// Dialogs that show nothing, so a benchmark never waits on a modal box.
class SilentDialogs : public UserDialogs {
public:
    void showMessage(const QString &, const QString &text, const QString & = {}) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    }
    bool ask(const QString &, const QString &) override { return false; }
    QByteArray browseForFolder(const QString &) override { return {}; }
    QByteArray openFile(const QString &, const QString &) override { return {}; }
    QByteArray saveFile(const QString &, const QString &, const QByteArray &) override
    {
        return {};
    }
};

// Dialogs that show nothing and answer the pickers with the paths set here.
class ReplyingDialogs : public SilentDialogs {
public:
    QByteArray browseForFolder(const QString &) override { return folderReply; }
    QByteArray openFile(const QString &, const QString &) override { return openFileReply; }
    QByteArray saveFile(const QString &, const QString &, const QByteArray &) override
    {
        return saveFileReply;
    }

    QByteArray folderReply;
    QByteArray openFileReply;
    QByteArray saveFileReply;
};

// Lines like a real collection's, written as they are made: a file of tens of
// millions of lines never sits in memory whole.
inline void writeLargePlaylist(const QString &path, qint64 count, const QByteArray &prefix = {})
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    QByteArray chunk;
    for (qint64 i = 0; i < count; ++i) {
        chunk += prefix + "/home/listener/Music/Artist " + QByteArray::number(i / 1000) +
                 "/Album " + QByteArray::number(i / 10 % 100) + "/" + QByteArray::number(i % 10) +
                 " - Track title number " + QByteArray::number(i) + ".mp3\n";
        if (chunk.size() > (1 << 20)) {
            if (file.write(chunk) != chunk.size())
                qFatal("cannot write %s", qPrintable(path));
            chunk.clear();
        }
    }
    if (file.write(chunk) != chunk.size())
        qFatal("cannot write %s", qPrintable(path));
}

// A playlist of `count` lines that look like a real music collection.
inline void writePlaylist(const QString &path, int count)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    QByteArray content;
    for (int i = 0; i < count; ++i) {
        content += "/home/listener/Music/Artist " + QByteArray::number(i / 1000) + "/Album " +
                   QByteArray::number(i / 10 % 100) + "/" + QByteArray::number(i % 10) +
                   " - Track title number " + QByteArray::number(i) + ".mp3\n";
    }
    file.write(content);
}

// The playlist file of `folder`, naming the one media file `media`.
inline void writeOneEntryPlaylist(const QString &folder, const QByteArray &media)
{
    QFile playlist(folder + QStringLiteral("/o_playlist.ini"));
    if (!playlist.open(QIODevice::WriteOnly) || playlist.write(media + '\n') <= 0)
        qFatal("cannot write the playlist");
}

// A long playlist is read on a worker: a bench on the window starts once its
// rows are shown.
template <typename Window> void waitForRows(const Window &window)
{
    while (window.isListBusy())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
}

inline long peakRssKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The longest time the event loop went without turning (the window repaints
// only when it turns), from construction on: a 1 ms timer notes how late each
// of its ticks comes.
class EventLoopGapMeter {
public:
    explicit EventLoopGapMeter(Qt::TimerType type = Qt::CoarseTimer)
    {
        m_ticker.setTimerType(type);
        m_ticker.setInterval(1);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] { note(); });
        m_sinceTick.start();
        m_ticker.start();
    }
    // The longest gap so far, the one still open included.
    double longestMs()
    {
        note();
        return m_longestMs;
    }
    // The gap that `fraction` of the gaps so far are no longer than (0.5: the
    // median, 0.99: the 99th percentile), the one still open included.
    double gapAtMs(double fraction)
    {
        note();
        std::vector<double> sorted = m_gapsMs;
        std::sort(sorted.begin(), sorted.end());
        const auto at = size_t(fraction * double(sorted.size() - 1) + 0.5);
        return sorted[std::min(at, sorted.size() - 1)];
    }

private:
    void note()
    {
        const double gapMs = double(m_sinceTick.nsecsElapsed()) / 1e6;
        m_gapsMs.push_back(gapMs);
        m_longestMs = std::max(m_longestMs, gapMs);
        m_sinceTick.restart();
    }

    QElapsedTimer m_sinceTick;
    QTimer m_ticker;
    double m_longestMs = 0;
    std::vector<double> m_gapsMs;
};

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

// Starts a new peak: VmHWM drops to what is resident now.
inline void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

struct WorkMeasure {
    double ms = 0;
    double longestGapMs = 0;
    long peakAboveKiB = 0;
};

// Runs `action`, then the event loop until `done()`: the time it took, the
// longest the loop did not answer, and the peak memory above what was resident before.
template <typename Action, typename Done> WorkMeasure measureWork(Action action, Done done)
{
    QCoreApplication::processEvents();
    const long before = statusKiB("VmRSS:");
    resetPeak();
    EventLoopGapMeter gaps;
    QElapsedTimer timer;
    timer.start();
    action();
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
    return {double(timer.nsecsElapsed()) / 1e6, gaps.longestMs(), statusKiB("VmHWM:") - before};
}
