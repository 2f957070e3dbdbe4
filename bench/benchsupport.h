#pragma once

#include "app/userdialogs.h"

#include <cstdio>
#include <QByteArray>
#include <QFile>
#include <sys/resource.h>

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
    QByteArray saveFile(const QString &, const QString &) override { return {}; }
};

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

inline long peakRssKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}
