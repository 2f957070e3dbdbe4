// Starts either the player's main window or a bare Qt window of the same size
// in the current directory, and prints the wall-clock time of its first paint
// (nanoseconds since the epoch) and the process's peak RSS. startup.sh runs it.
#include "app/tform1.h"
#include "benchsupport.h"
#include "core/currentdirectory.h"
#include "playback/gstmediadevice.h"

#include <chrono>
#include <cstring>
#include <QApplication>
#include <QTimer>

namespace {

class FirstPaint : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            // Report once this paint has reached the window.
            QTimer::singleShot(0, [] {
                const auto now = std::chrono::system_clock::now().time_since_epoch();
                std::printf("painted_ns %lld\n",
                            static_cast<long long>(
                                std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
                std::printf("peak_rss_kib %ld\n", peakRssKiB());
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_seen = false;
};

} // namespace

int main(int argc, char *argv[])
{
    const bool bare = argc > 1 && std::strcmp(argv[1], "bare") == 0;
    QApplication app(argc, argv);
    FirstPaint firstPaint;
    SilentDialogs dialogs;
    std::unique_ptr<QWidget> window;
    if (bare) {
        window = std::make_unique<QWidget>();
        window->setFixedSize(402, 494);
    } else {
        window = std::make_unique<TForm1>(std::make_unique<GstMediaDevice>(), dialogs,
                                          CurrentDirectory());
    }
    window->installEventFilter(&firstPaint);
    window->show();
    return app.exec();
}
