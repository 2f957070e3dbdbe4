// Every entry is heard at the volume slider's level from its first sample:
// the window on the real device, listened to through a fakesink, which has
// no volume of its own.
#include "app/tform1.h"
#include "mediafixtures.h"
#include "pitchedtone.h"
#include "playback/gstmediadevice.h"
#include "recordingdialogs.h"
#include "soundtimeline.h"

#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The tones' own amplitude.
constexpr float kToneLevel = 0.3f;
// How long a start may take on a busy machine.
constexpr int kStartBoundMs = 10000;

} // namespace

class TestOpeningVolume : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void firstSamplesAtSliderLevel_data();
    void firstSamplesAtSliderLevel();

private:
    QTemporaryDir m_dir;
    QByteArray m_playlist;
};

void TestOpeningVolume::initTestCase()
{
    QVERIFY(m_dir.isValid());
    try {
        m_playlist = makePitchedTone(m_dir.path(), "a.mp3", ToneFormat::Mp3Plain, 1000, 440) +
                     '\n' + makePitchedTone(m_dir.path(), "b.wav", ToneFormat::Wav, 1000, 660) +
                     '\n';
    } catch (const MediaFixtureError &error) {
        QFAIL(error.what());
    }
    QFile file(m_dir.filePath(QStringLiteral("o_playlist.ini")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(m_playlist), m_playlist.size());
}

void TestOpeningVolume::firstSamplesAtSliderLevel_data()
{
    QTest::addColumn<int>("slider");
    QTest::addColumn<int>("row");
    for (const int slider : {0, 200, 1000}) {
        for (const int row : {0, 1}) {
            QTest::addRow("slider %d, entry %d", slider, row + 1) << slider << row;
        }
    }
}

void TestOpeningVolume::firstSamplesAtSliderLevel()
{
    QFETCH(int, slider);
    QFETCH(int, row);
    SoundTimeline timeline;
    RecordingDialogs dialogs;
    auto device = std::make_unique<GstMediaDevice>(
        "audioconvert ! audio/x-raw,format=F32LE ! fakesink sync=true");
    device->listenToSink(
        [&timeline](const GstMediaDevice::SinkBlock &block) { timeline.add(block); });
    TForm1 window(std::move(device), dialogs, QFile::encodeName(m_dir.path()));
    // Set while nothing is open: it reaches the device with the next start.
    window.TrackBar1->setValue(slider);
    // A track at another level plays first, as after a change of the slider.
    if (row == 1) {
        window.TrackBar1->setValue(1000 - slider);
        window.selectRow(0);
        window.ListBox1DblClick();
        QTRY_VERIFY_WITH_TIMEOUT(timeline.playedFor() >= std::chrono::milliseconds(200),
                                 kStartBoundMs);
        window.stopClick();
        window.TrackBar1->setValue(slider);
        timeline.clear();
    }
    window.selectRow(row);
    window.ListBox1DblClick();
    QTRY_VERIFY_WITH_TIMEOUT(timeline.playedFor() >= std::chrono::milliseconds(300), kStartBoundMs);
    window.stopClick();

    const float wanted = kToneLevel * float(slider) / 1000.0f;
    const float peak = timeline.peakOfFirst(std::chrono::milliseconds(100));
    QVERIFY2(peak <= wanted * 1.02f + 0.001f,
             qPrintable(QStringLiteral("peak %1, slider level %2").arg(peak).arg(wanted)));
    QVERIFY2(peak >= wanted * 0.9f,
             qPrintable(QStringLiteral("peak %1, slider level %2").arg(peak).arg(wanted)));
    QVERIFY(dialogs.messages.isEmpty());
}

QTEST_MAIN(TestOpeningVolume)
#include "tst_openingvolume.moc"
