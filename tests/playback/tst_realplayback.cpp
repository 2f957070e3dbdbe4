// The window on the real GStreamer device, playing generated tones into a
// fake sink that keeps real time.
#include "app/openfailuretext.h"
#include "mediafixtures.h"
#include "playback/gstmediadevice.h"
#include "recordingdialogs.h"

#include "app/tform1.h"

#include <QCheckBox>
#include <QLabel>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// Drives a TForm1 through its list, by selectRow() and ListBox1DblClick(), and checks its labels,
// title and timers against the device it plays on. Each test writes its own playlist into the
// shared m_dir and builds a Player from it. The two tones are made once, two seconds long, and the
// timeouts are sized by that; the QTRY macros keep the event loop running meanwhile.
class TestRealPlayback : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void tracksFollowEachOtherAndTheListStops();
    void unplayableFileLeavesWindowAsItWas();

private:
    struct Player {
        Player(const QTemporaryDir &dir, const QByteArray &playlist)
        {
            QFile file(dir.filePath(QStringLiteral("o_playlist.ini")));
            if (!file.open(QIODevice::WriteOnly) || file.write(playlist) != playlist.size())
                qFatal("cannot write the playlist");
            // Closing flushes the buffered text, so the whole playlist is on disk before the
            // window is built on this directory.
            file.close();
            auto gst = std::make_unique<GstMediaDevice>("fakesink sync=true");
            // Taken before the move below, which leaves gst null.
            device = gst.get();
            window =
                std::make_unique<TForm1>(std::move(gst), dialogs, QFile::encodeName(dir.path()));
        }
        // Declared before window, so destroyed after it: the window was given a reference to it.
        RecordingDialogs dialogs;
        // Not owned here: the device went to the window with its unique_ptr.
        GstMediaDevice *device;
        std::unique_ptr<TForm1> window;
    };

    QTemporaryDir m_dir;
    QByteArray m_first;
    QByteArray m_second;
};

void TestRealPlayback::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_first = makeTone(m_dir.path(), "first.mp3", MediaKind::Mp3Cbr, 2000);
    m_second = makeTone(m_dir.path(), "second.wav", MediaKind::Wav, 2000);
}

void TestRealPlayback::tracksFollowEachOtherAndTheListStops()
{
    Player player(m_dir, m_first + '\n' + m_second + '\n');
    TForm1 &window = *player.window;
    window.povt->setChecked(false);
    window.selectRow(0);
    window.ListBox1DblClick();
    QCOMPARE(player.device->fileName(), m_first);
    QCOMPARE(window.Label1->text(), QStringLiteral("00:02"));

    // The elapsed time counts up while the first track plays.
    QTRY_COMPARE_WITH_TIMEOUT(window.Label2->text(), QStringLiteral("00:01 / "), 2500);

    // The first track has about a second left by now, so 4 s is ample.
    QTRY_COMPARE_WITH_TIMEOUT(player.device->fileName(), m_second, 4000);
    QCOMPARE(window.selectedRow(), 1);
    QCOMPARE(window.windowTitle(), QStringLiteral("2. second.wav"));

    // After the last track, with repeat off, the list stops.
    QTRY_VERIFY_WITH_TIMEOUT(!window.TrackBar2->isEnabled(), 4000);
    QCOMPARE(window.Label1->text(), QStringLiteral("00:00"));
    QCOMPARE(player.device->position(), 0);
    QVERIFY(player.dialogs.messages.isEmpty());
}

void TestRealPlayback::unplayableFileLeavesWindowAsItWas()
{
    const QByteArray text = makeTextFile(m_dir.path(), "not audio.mp3");
    Player player(m_dir, m_first + '\n' + text + '\n');
    TForm1 &window = *player.window;
    window.selectRow(0);
    window.ListBox1DblClick();
    // Noted while the first track plays; the failed open must leave both timers as they are,
    // running or not.
    const bool timer1 = window.Timer1->isActive();
    const bool timer3 = window.Timer3->isActive();

    window.selectRow(1);
    window.ListBox1DblClick();

    QCOMPARE(player.dialogs.texts(), QStringList{OpenFailureText(ConfiguredSupportAddress())});
    // The selection stays on the row that failed, while the title still names the first track.
    QCOMPARE(window.selectedRow(), 1);
    QCOMPARE(window.windowTitle(), QStringLiteral("1. first.mp3"));
    QCOMPARE(window.Timer1->isActive(), timer1);
    QCOMPARE(window.Timer3->isActive(), timer3);
}

QTEST_MAIN(TestRealPlayback)
#include "tst_realplayback.moc"
