// From the start of a track to its first audible sample on the sound server,
// listened to on the monitor of a PulseAudio sink with parec:
//   bench_first_sound player <file> <runs> <sink>     a double-click in the window
//   bench_first_sound replay <file> <runs> <sink>     the first run a double-click, each
//                                                     later one Play after a Stop
//   bench_first_sound cold <file> <runs> <sink>       Play pressed with nothing done before
//                                                     in the window: the first run sets
//                                                     GStreamer up (run it once a process)
//   bench_first_sound gst-play <file> <runs> <sink>   gst-play-1.0 started on the file
// The player's row is selected 300 ms before its double-click, as a hand
// takes a while from selecting a row to Enter (a double-click's first press
// selects it too).
// A file that begins with silence (an mp3 without an Info header keeps its
// encoder's and decoder's delay, some 25 ms) adds it to the first run and to
// every double-click.
// The server is the one $PULSE_SERVER names.
#include "app/tform1.h"
#include "benchsupport.h"
#include "playback/gstmediadevice.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr float kAudible = 0.01f;
constexpr int kSelectedBeforeClickMs = 300;

// parec on the sink's monitor; knows when sound last arrived.
class MonitorListener {
public:
    explicit MonitorListener(const QString &sink)
    {
        m_parec.start(QStringLiteral("parec"),
                      {QStringLiteral("-d"), sink + QStringLiteral(".monitor"),
                       QStringLiteral("--latency-msec=2"), QStringLiteral("--format=float32le"),
                       QStringLiteral("--channels=1"), QStringLiteral("--rate=%1").arg(kRate),
                       QStringLiteral("--raw")});
        if (!m_parec.waitForStarted(5000))
            qFatal("parec did not start");
        m_clock.start();
        QObject::connect(&m_parec, &QProcess::readyReadStandardOutput, [this] { read(); });
    }
    ~MonitorListener()
    {
        m_parec.kill();
        m_parec.waitForFinished(2000);
    }
    // Milliseconds on the listener's clock when the sound that arrived last began
    // after `since`; -1 while none has.
    double onsetAfter(double since) const { return m_onset > since ? m_onset : -1; }
    double lastSound() const { return m_lastSound; }
    double now() const { return double(m_clock.nsecsElapsed()) / 1e6; }
    // Milliseconds of samples parec has delivered.
    double heardMs() const { return double(m_samples) * 1000.0 / kRate; }

private:
    void read()
    {
        m_pending += m_parec.readAllStandardOutput();
        const double arrived = now();
        const qsizetype count = m_pending.size() / qsizetype(sizeof(float));
        m_samples += count;
        const auto *samples = reinterpret_cast<const float *>(m_pending.constData());
        for (qsizetype i = 0; i < count; ++i) {
            if (std::fabs(samples[i]) < kAudible)
                continue;
            // The sample played (count - i) samples before the read.
            const double at = arrived - double(count - i) * 1000.0 / kRate;
            if (at - m_lastSound > 300)
                m_onset = at;
            m_lastSound = at;
        }
        m_pending.remove(0, count * qsizetype(sizeof(float)));
    }

    QProcess m_parec;
    QElapsedTimer m_clock;
    QByteArray m_pending;
    double m_onset = -1;
    double m_lastSound = -1000;
    qint64 m_samples = 0;
};

void waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && !timer.hasExpired(timeoutMs))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

void waitForSilence(const MonitorListener &listener)
{
    waitUntil([&] { return listener.now() - listener.lastSound() > 400; }, 5000);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s player|gst-play <file> <runs> <sink>\n", argv[0]);
        return 2;
    }
    const bool replay = std::strcmp(argv[1], "replay") == 0;
    const bool cold = std::strcmp(argv[1], "cold") == 0;
    const bool player = replay || cold || std::strcmp(argv[1], "player") == 0;
    const QByteArray file = argv[2];
    const int runs = std::max(1, std::atoi(argv[3]));
    MonitorListener listener(QString::fromLocal8Bit(argv[4]));

    QTemporaryDir dir;
    writeOneEntryPlaylist(dir.path(), file);
    SilentDialogs dialogs;
    // As the program starts: the device sets itself up at the first sign
    // that the user may play (here the selection before the double-click).
    TForm1 window(std::make_unique<GstMediaDevice>(), dialogs, QFile::encodeName(dir.path()));
    // parec's first second comes late; timing starts once it streams.
    waitUntil([&] { return listener.heardMs() > 1500; }, 10000);

    std::vector<double> delays;
    for (int run = 0; run < runs; ++run) {
        waitForSilence(listener);
        if (player && !cold && !(replay && run > 0)) {
            window.selectRow(0);
            waitUntil([] { return false; }, kSelectedBeforeClickMs);
        }
        QProcess play;
        const double start = listener.now();
        if (cold || (replay && run > 0)) {
            window.playClick();
        } else if (player) {
            window.ListBox1DblClick();
        } else {
            play.start(QStringLiteral("gst-play-1.0"),
                       {QStringLiteral("--no-interactive"), QStringLiteral("-q"),
                        QFile::decodeName(file)});
        }
        waitUntil([&] { return listener.onsetAfter(start) >= 0; }, 5000);
        const double onset = listener.onsetAfter(start);
        delays.push_back(onset < 0 ? 5000 : onset - start);
        std::fprintf(stderr, "run %d: %.0f ms\n", run + 1, delays.back());
        if (player) {
            window.stopClick();
        } else {
            play.kill();
            play.waitForFinished(2000);
        }
    }
    std::printf("%s: start to first audible sample, first run %.0f ms, median %.0f ms, max %.0f ms "
                "over %d runs\n",
                argv[1], delays.front(), median(delays),
                *std::max_element(delays.begin(), delays.end()), runs);
    return 0;
}
