// Paging through a list of <entries> rows in the shown window, one Page Down
// every 10 ms for 3 s, while the rows on screen are checked for missing files
// (none of the files exists, so every page is greyed): how many times a second
// the list repaints, and the longest time the event loop went without turning.
//   bench_scroll [entries]
#include "app/playlistview.h"
#include "app/tform1.h"
#include "benchsupport.h"
#include "playback/gstmediadevice.h"

#include <algorithm>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTimer>

namespace {

class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int entries = argc > 1 ? std::atoi(argv[1]) : 1000000;
    QTemporaryDir home;
    writePlaylist(home.filePath(QStringLiteral("o_playlist.ini")), entries);
    SilentDialogs dialogs;
    TForm1 window(std::make_unique<GstMediaDevice>(), dialogs, QFile::encodeName(home.path()));
    waitForRows(window);
    window.show();
    QCoreApplication::processEvents();
    window.selectRow(0);
    window.ListBox1->setFocus();

    PaintCounter counter;
    window.ListBox1->viewport()->installEventFilter(&counter);
    QTimer pager;
    pager.setInterval(10);
    int pages = 0;
    QObject::connect(&pager, &QTimer::timeout, [&] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
        QCoreApplication::sendEvent(window.ListBox1, &press);
        ++pages;
    });

    constexpr int kSeconds = 3;
    QElapsedTimer elapsed;
    elapsed.start();
    EventLoopGapMeter gaps;
    pager.start();
    while (elapsed.elapsed() < kSeconds * 1000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    pager.stop();
    std::printf("%d entries: %d pages in %d s, %.0f repaints a second, longest event-loop gap "
                "%.1f ms, top row %d\n",
                entries, pages, kSeconds, counter.paints / double(kSeconds), gaps.longestMs(),
                window.ListBox1->topRow());
    return 0;
}
