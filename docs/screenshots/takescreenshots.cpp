// Takes the README's screenshots of the real window playing on the real
// GStreamer device (into a fake sink that keeps real time), in a music folder
// of the caller's: scripts/take-screenshots.sh makes the folder's files and
// runs this under a virtual X server.
//   ostrel-screenshots <music folder> <output folder>
#include "app/tform1.h"
#include "app/userdialogs.h"
#include "playback/gstmediadevice.h"
#include "playlist/playlistmodel.h"

#include <cstdio>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QSlider>
#include <QStatusBar>
#include <QTest>

namespace {

// Answers the save dialog with one name; shows nothing.
class ScriptedDialogs : public UserDialogs {
public:
    explicit ScriptedDialogs(QByteArray savedAs) : m_savedAs(std::move(savedAs)) {}
    void showMessage(const QString &, const QString &text, const QString & = {}) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    }
    bool ask(const QString &, const QString &) override { return false; }
    QByteArray browseForFolder(const QString &) override { return {}; }
    QByteArray openFile(const QString &, const QString &) override { return {}; }
    QByteArray saveFile(const QString &, const QString &, const QByteArray &) override
    {
        return m_savedAs;
    }

private:
    QByteArray m_savedAs;
};

bool waitFor(const std::function<bool()> &done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QTest::qWait(20);
    }
    return true;
}

void save(TForm1 &window, const QString &path)
{
    QCoreApplication::processEvents();
    if (!window.grab().save(path))
        qFatal("cannot write %s", qPrintable(path));
    std::printf("%s\n", qPrintable(path));
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc != 3)
        qFatal("usage: ostrel-screenshots <music folder> <output folder>");
    const QString music = QString::fromLocal8Bit(argv[1]);
    const QDir out(QString::fromLocal8Bit(argv[2]));
    ScriptedDialogs dialogs(QFile::encodeName(QDir(music).filePath("Вечірній список.m3u8")));
    TForm1 window(std::make_unique<GstMediaDevice>("fakesink sync=true"), dialogs,
                  QFile::encodeName(music));
    window.show();
    if (window.fileCount() != 7)
        qFatal("the music folder's playlist holds %d entries, not 7", window.fileCount());

    // The third entry plays, from a minute and 12 seconds in; the fifth is selected.
    window.selectRow(2);
    window.ListBox1DblClick();
    window.seekTo(72000);
    window.selectRow(4);
    if (!waitFor([&] { return window.Label2->text() >= QStringLiteral("01:14 / "); }, 10000))
        qFatal("the elapsed time did not move: %s", qPrintable(window.Label2->text()));
    if (window.TrackBar2->value() < 72000 || window.playlistModel().playingRow() != 2 ||
        !window.playlistModel().isFileMissing(5))
        qFatal("the window does not show the playing row and the missing one");
    save(window, out.filePath(QStringLiteral("playing-row-and-missing-row.png")));

    window.SavePlaylistItemClick();
    if (!window.StatusBar1->currentMessage().startsWith(u"Плейліст збережено: /"))
        qFatal("no saved message: %s", qPrintable(window.StatusBar1->currentMessage()));
    save(window, out.filePath(QStringLiteral("saved-playlist-message.png")));
    return 0;
}
