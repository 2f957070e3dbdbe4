// Chained Ogg Vorbis: one stream after another in one file, as concatenated
// files make it. The device opens the whole chain as one medium with the
// whole file's length, however short its links, and plays it to the end.
#include "core/apperror.h"
#include "mediafixtures.h"
#include "playback/gstmediadevice.h"

#include <atomic>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QByteArray kSink = "fakesink sync=true";
const QByteArray kFastListenedSink =
    "audioconvert ! audio/x-raw,format=F32LE ! fakesink sync=false";

} // namespace

class TestChainedOgg : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void wholeChainPlays_data();
    void wholeChainPlays();

private:
    QTemporaryDir m_dir;
};

void TestChainedOgg::initTestCase()
{
    QVERIFY2(m_dir.isValid(), qPrintable(m_dir.errorString()));
}

void TestChainedOgg::wholeChainPlays_data()
{
    QTest::addColumn<int>("links");
    QTest::addColumn<int>("linkMs");
    QTest::addColumn<int>("length");
    QTest::newRow("3 links of 3 s") << 3 << 3000 << 9000;
    QTest::newRow("100 links of 50 ms") << 100 << 50 << 5000;
    QTest::newRow("400 links of 50 ms") << 400 << 50 << 20000;
}

void TestChainedOgg::wholeChainPlays()
{
    QFETCH(int, links);
    QFETCH(int, linkMs);
    QFETCH(int, length);
    MAKE_FIXTURE(path, makeChainedVorbis(m_dir.path(), QByteArray::number(links) + " links.ogg",
                                         links, linkMs));
    {
        // In real time: the whole file's length from the open on, while the
        // links go by.
        GstMediaDevice device(kSink);
        device.setFileName(path);
        try {
            device.open();
        } catch (const EMCIDeviceError &error) {
            QFAIL(qPrintable(error.text()));
        }
        QVERIFY2(qAbs(device.trackLength() - length) <= 20,
                 qPrintable(QString::number(device.trackLength())));
        const int opened = device.trackLength();
        device.play();
        QTest::qWait(1500);
        const int played = device.position();
        QVERIFY2(played >= 1000 && played <= 2500, qPrintable(QString::number(played)));
        QCOMPARE(device.trackLength(), opened);
        QCOMPARE(device.takeStreamError(), QString());
    }

    // As fast as it decodes: every link's sound reaches the sink, then the end.
    GstMediaDevice device(kFastListenedSink);
    std::atomic<int64_t> heardFrames = 0;
    device.listenToSink([&heardFrames](const GstMediaDevice::SinkBlock &block) {
        heardFrames += int64_t(block.samples.size()) / block.channels * 44100 / block.rate;
    });
    device.setFileName(path);
    device.open();
    device.play();
    QTRY_COMPARE_WITH_TIMEOUT(device.position(), device.trackLength(), 10000);
    QCOMPARE(device.takeStreamError(), QString());
    const int heardMs = int(heardFrames * 1000 / 44100);
    QVERIFY2(qAbs(heardMs - length) <= length / 100, qPrintable(QString::number(heardMs)));
}

QTEST_MAIN(TestChainedOgg)
#include "tst_chainedogg.moc"
