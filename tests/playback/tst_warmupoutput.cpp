// The warm-up before the first Play loads the plugin of the output it chose
// and not the other one's: beside a sound server that answers, ALSA's plugin
// and libraries stay out of memory.
#include "mediafixtures.h"
#include "playback/gstmediadevice.h"
#include "privatesoundserver.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

bool isMapped(const QByteArray &library)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/" + library);
}

} // namespace

class TestWarmUpOutput : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void serverAnsweringLeavesAlsaOut();
};

void TestWarmUpOutput::serverAnsweringLeavesAlsaOut()
{
    PrivateSoundServer server;
    QVERIFY2(server.isRunning(), qPrintable(server.failure()));
    qputenv("PULSE_SERVER", server.address());
    QTemporaryDir dir;
    const QByteArray tone = makeTone(dir.path(), "tone", MediaKind::Wav, 300);
    GstMediaDevice device;
    device.prepareInBackground();
    // Opening waits for the warm-up.
    device.setFileName(tone);
    device.open();
    QVERIFY(isMapped("libgstpulseaudio.so"));
    QVERIFY(!isMapped("libgstalsa.so"));
    qunsetenv("PULSE_SERVER");
}

QTEST_GUILESS_MAIN(TestWarmUpOutput)
#include "tst_warmupoutput.moc"
