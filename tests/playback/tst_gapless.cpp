// Entries follow each other on one pipeline, heard with no gap on the sink,
// and the window follows each within 100 ms: the window on the real device,
// listened to through a fakesink that keeps real time, heard as a sound
// device would play what it hands over.
#include "app/openfailuretext.h"
#include "app/tform1.h"
#include "mediafixtures.h"
#include "pitchedtone.h"
#include "playback/gstmediadevice.h"
#include "playlist/playlistmodel.h"
#include "recordingdialogs.h"
#include "soundtimeline.h"

#include <condition_variable>
#include <mutex>
#include <QCheckBox>
#include <QLabel>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(ToneFormat)

namespace {

using Clock = SoundTimeline::Clock;
// Not a whole number of Timer1 periods, so that a track end noticed by its
// tick would be heard as a gap.
constexpr int kToneMs = 1300;
const int kPitches[] = {400, 1000, 2500};
constexpr uint32_t kShuffleSeed = 7;
// The longest silence at a join of formats that state their length in
// samples, which join with none at all: a millisecond either way is the
// timeline's own step. The silences these formats leave untrimmed are 20 ms
// and more.
constexpr int kJoinMs = 2;

qint64 msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

// The entry whose pitch is nearest the tone's, -1 when none is near.
int entryOf(const SoundTimeline::Tone &tone)
{
    for (int i = 0; i < 3; ++i) {
        if (qAbs(tone.hz - kPitches[i]) * 5 < kPitches[i])
            return i;
    }
    qWarning() << "a tone of" << tone.hz << "Hz";
    return -1;
}

// An entry as heard: which row, and when its sound began.
struct Entry {
    int row = -1;
    Clock::time_point start;
};

// An entry that follows itself is heard as one tone as many seconds long.
QList<Entry> entriesHeard(const QList<SoundTimeline::Tone> &tones)
{
    QList<Entry> entries;
    for (const SoundTimeline::Tone &tone : tones) {
        const qint64 length = msBetween(tone.start, tone.end);
        for (qint64 i = 0; i < qMax<qint64>(1, (length + kToneMs / 2) / kToneMs); ++i)
            entries.append({entryOf(tone), tone.start + std::chrono::milliseconds(i * kToneMs)});
    }
    return entries;
}

// The window as it was when an entry started.
struct Snapshot {
    Clock::time_point at;
    int row = -1;
    QString title;
    QString length;
    QString elapsed;
    int sliderMaximum = 0;
};

} // namespace

class TestGapless : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void entriesFollowWithoutGap_data();
    void entriesFollowWithoutGap();
    void formatsFollowEachOther_data();
    void formatsFollowEachOther();
    void soundStartsAtOnce_data();
    void soundStartsAtOnce();
    void unplayableQueuedEntryStopsPlayback_data();
    void unplayableQueuedEntryStopsPlayback();
    void stopAfterQueuingPlaysNothingMore();
    void stopWhileSwitchingToTheQueuedFile();

private:
    struct Player {
        Player(const QTemporaryDir &dir, const QList<QByteArray> &paths)
        {
            QFile file(dir.filePath(QStringLiteral("o_playlist.ini")));
            const QByteArray playlist = paths.join('\n') + '\n';
            if (!file.open(QIODevice::WriteOnly) || file.write(playlist) != playlist.size())
                qFatal("cannot write the playlist");
            file.close();
            auto gst = std::make_unique<GstMediaDevice>(
                "audioconvert ! audio/x-raw,format=F32LE ! fakesink sync=true");
            gst->listenToSink([this](const GstMediaDevice::SinkBlock &block) {
                timeline.add(block);
                frames += qint64(block.samples.size()) / block.channels;
            });
            device = gst.get();
            window =
                std::make_unique<TForm1>(std::move(gst), dialogs, QFile::encodeName(dir.path()));
            window->setShuffleDraw(ShuffleDraw(kShuffleSeed));
            QObject::connect(window.get(), &TForm1::trackStarted, window.get(), [this] {
                snapshots.append({Clock::now(), window->selectedRow(), window->windowTitle(),
                                  window->Label1->text(), window->Label2->text(),
                                  window->TrackBar2->maximum()});
            });
        }
        // Waits until `count` tones were heard and then as long again as a
        // tone lasts, or until timeoutMs.
        void listen(int count, int timeoutMs)
        {
            QTRY_VERIFY_WITH_TIMEOUT(timeline.tones().size() >= count ||
                                         (!window->TrackBar2->isEnabled() &&
                                          msBetween(timeline.lastSound(), Clock::now()) > 300),
                                     timeoutMs);
            QTest::qWait(200);
        }
        // Waits for the list to end by itself, then gives how many frames the
        // sink played in all.
        qint64 framesToTheEnd(int timeoutMs)
        {
            if (!QTest::qWaitFor([this] { return !window->TrackBar2->isEnabled(); }, timeoutMs))
                return -1;
            QTest::qWait(100);
            return frames;
        }
        SoundTimeline timeline;
        std::atomic<qint64> frames{0};
        RecordingDialogs dialogs;
        GstMediaDevice *device;
        std::unique_ptr<TForm1> window;
        QList<Snapshot> snapshots;
    };

    const QList<QByteArray> &tonesOf(ToneFormat format);

    QTemporaryDir m_dir;
    QMap<ToneFormat, QList<QByteArray>> m_tones;
};

void TestGapless::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

// The three tones of `format`, made when a test first plays them, so that a run
// of a few of the tests (ctest runs this program in parts) makes only those.
const QList<QByteArray> &TestGapless::tonesOf(ToneFormat format)
{
    auto found = m_tones.find(format);
    if (found != m_tones.end())
        return *found;
    QList<QByteArray> made;
    for (int i = 0; i < 3; ++i) {
        // Two formats share the suffix mp3: the format's number keeps them apart.
        const QByteArray name = QByteArray::number(i + 1) + "-" + QByteArray::number(kPitches[i]) +
                                "-" + QByteArray::number(int(format)) + "." +
                                toneFormatSuffix(format);
        made << makePitchedTone(m_dir.path(), name, format, kToneMs, kPitches[i]);
    }
    return *m_tones.insert(format, made);
}

void TestGapless::entriesFollowWithoutGap_data()
{
    QTest::addColumn<ToneFormat>("format");
    QTest::addColumn<int>("entries");
    QTest::addColumn<bool>("repeat");
    QTest::addColumn<bool>("shuffle");
    QTest::addColumn<int>("longestGapMs");
    QTest::addColumn<QList<int>>("expected"); // the rows heard, the first four at most
    // The frames the sink played from the double-click to the list's end, where it
    // ends by itself: the entries' own frames, to the one, for formats that say
    // how many they hold; 0 where not counted.
    QTest::addColumn<qint64>("frames");
    // A double-click on row 0 starts; with shuffle, each next row is a draw of the
    // generator seeded with kShuffleSeed: 0, 0, 2, ...
    const struct {
        const char *name;
        ToneFormat format;
        int entries;
        bool repeat;
        bool shuffle;
        int longestGapMs;
        QList<int> expected;
        qint64 frames;
    } rows[] = {
        {"two wav", ToneFormat::Wav, 2, false, false, 20, {0, 1}, 114660},
        {"three wav", ToneFormat::Wav, 3, false, false, 20, {0, 1, 2}, 171990},
        {"two wav, repeat", ToneFormat::Wav, 2, true, false, 20, {0, 1, 0, 1}, 0},
        {"three wav, repeat", ToneFormat::Wav, 3, true, false, 20, {0, 1, 2, 0}, 0},
        {"three wav, shuffle", ToneFormat::Wav, 3, false, true, 20, {0, 0, 0, 2}, 0},
        {"three wav, repeat, shuffle", ToneFormat::Wav, 3, true, true, 20, {0, 0, 0, 2}, 0},
        {"two mp3", ToneFormat::Mp3Info, 2, false, false, 20, {0, 1}, 114660},
        {"three mp3, repeat", ToneFormat::Mp3Info, 3, true, false, 20, {0, 1, 2, 0}, 0},
        {"three flac", ToneFormat::Flac, 3, false, false, kJoinMs, {0, 1, 2}, 171990},
        {"three vorbis", ToneFormat::Vorbis, 3, false, false, kJoinMs, {0, 1, 2}, 171990},
        // The output opens at opus's own 48 kHz: 1.3 s is 62400 frames.
        {"three opus", ToneFormat::Opus, 3, false, false, kJoinMs, {0, 1, 2}, 187200},
        // Its encoder's tag records the delay and padding to cut off.
        {"three mp3 by ffmpeg", ToneFormat::Mp3Lame, 3, false, false, kJoinMs, {0, 1, 2}, 171990},
        {"two mp3 by ffmpeg, repeat",
         ToneFormat::Mp3Lame,
         2,
         true,
         false,
         kJoinMs,
         {0, 1, 0, 1},
         0},
        // Its decoder gives 1009 frames fewer than were encoded, every entry.
        {"three m4a", ToneFormat::M4a, 3, false, false, 30, {0, 1, 2}, 168963},
    };
    for (const auto &row : rows)
        QTest::newRow(row.name) << row.format << row.entries << row.repeat << row.shuffle
                                << row.longestGapMs << row.expected << row.frames;
}

void TestGapless::entriesFollowWithoutGap()
{
    QFETCH(ToneFormat, format);
    QFETCH(int, entries);
    QFETCH(bool, repeat);
    QFETCH(bool, shuffle);
    QFETCH(int, longestGapMs);
    QFETCH(QList<int>, expected);
    QFETCH(qint64, frames);
    Player player(m_dir, tonesOf(format).mid(0, entries));
    TForm1 &window = *player.window;
    window.povt->setChecked(repeat);
    window.rand->setChecked(shuffle);
    window.selectRow(0);
    window.ListBox1DblClick();
    player.listen(int(expected.size()), expected.size() * kToneMs + 4000);
    if (frames != 0)
        QCOMPARE(player.framesToTheEnd(kToneMs + 4000), frames);
    window.stopClick();

    const QList<SoundTimeline::Tone> tones = player.timeline.tones();
    QVERIFY(player.dialogs.messages.isEmpty());
    for (qsizetype i = 1; i < tones.size(); ++i) {
        const qint64 gap = msBetween(tones[i - 1].end, tones[i].start);
        QVERIFY2(gap <= longestGapMs,
                 qPrintable(QStringLiteral("gap %1 ms before tone %2").arg(gap).arg(i)));
    }
    const QList<Entry> heard = entriesHeard(tones).mid(0, expected.size());
    QList<int> rows;
    for (const Entry &entry : heard)
        rows << entry.row;
    QCOMPARE(rows, expected);
    QVERIFY(player.snapshots.size() >= heard.size());
    for (qsizetype i = 0; i < heard.size(); ++i) {
        const Snapshot &shot = player.snapshots[i];
        const qint64 lag = msBetween(heard[i].start, shot.at);
        QVERIFY2(qAbs(lag) <= 100,
                 qPrintable(QStringLiteral("entry %1: window %2 ms after it").arg(i).arg(lag)));
        QCOMPARE(shot.row, expected[i]);
        QCOMPARE(shot.title, window.playlistModel().rowText(expected[i]));
        QCOMPARE(shot.length, QStringLiteral("00:01"));
        if (i > 0) {
            QVERIFY2(qAbs(shot.sliderMaximum - kToneMs) <= 60,
                     qPrintable(QString::number(shot.sliderMaximum)));
            QCOMPARE(shot.elapsed, QStringLiteral("00:00 / "));
        }
    }
}

void TestGapless::formatsFollowEachOther_data()
{
    QTest::addColumn<QList<ToneFormat>>("formats");
    QTest::addColumn<int>("longestGapMs");
    QTest::addColumn<qint64>("frames"); // as entriesFollowWithoutGap counts them
    QTest::newRow("flac, vorbis, opus")
        << QList<ToneFormat>{ToneFormat::Flac, ToneFormat::Vorbis, ToneFormat::Opus} << kJoinMs
        << qint64(171990);
    // 48 kHz between 44.1 kHz tracks.
    QTest::newRow("wav, opus, flac")
        << QList<ToneFormat>{ToneFormat::Wav, ToneFormat::Opus, ToneFormat::Flac} << kJoinMs
        << qint64(171990);
    QTest::newRow("vorbis, m4a, mp3")
        << QList<ToneFormat>{ToneFormat::Vorbis, ToneFormat::M4a, ToneFormat::Mp3Info} << 30
        << qint64(170981);
    // Neither says where its sound lies, so each keeps its codec's silence: the
    // mp3 its 1105 frames of delay and 317 of padding to its last frame (58752
    // frames), the wma some 2000 frames of delay (57344 frames in all). The
    // frames stay exact, but where the tone is found to start after the wma's
    // delay varies from run to run (53 to 72 ms seen), so the join is given 80.
    QTest::newRow("mp3 without a header, wma, wav")
        << QList<ToneFormat>{ToneFormat::Mp3Plain, ToneFormat::Wma, ToneFormat::Wav} << 80
        << qint64(173426);
}

// Entry i is always the tone of pitch i, whatever its format.
void TestGapless::formatsFollowEachOther()
{
    QFETCH(QList<ToneFormat>, formats);
    QFETCH(int, longestGapMs);
    QFETCH(qint64, frames);
    QList<QByteArray> paths;
    for (qsizetype i = 0; i < formats.size(); ++i)
        paths << tonesOf(formats[i])[i];
    Player player(m_dir, paths);
    TForm1 &window = *player.window;
    window.povt->setChecked(false);
    window.selectRow(0);
    window.ListBox1DblClick();
    player.listen(int(paths.size()), int(paths.size()) * kToneMs + 4000);
    QCOMPARE(player.framesToTheEnd(kToneMs + 4000), frames);

    const QList<SoundTimeline::Tone> tones = player.timeline.tones();
    QVERIFY(player.dialogs.messages.isEmpty());
    QCOMPARE(tones.size(), paths.size());
    for (qsizetype i = 0; i < tones.size(); ++i) {
        QCOMPARE(entryOf(tones[i]), int(i));
        if (i > 0) {
            const qint64 gap = msBetween(tones[i - 1].end, tones[i].start);
            QVERIFY2(gap <= longestGapMs,
                     qPrintable(QStringLiteral("gap %1 ms before tone %2").arg(gap).arg(i)));
        }
    }
}

void TestGapless::soundStartsAtOnce_data()
{
    QTest::addColumn<ToneFormat>("format");
    QTest::newRow("wav") << ToneFormat::Wav;
    QTest::newRow("mp3") << ToneFormat::Mp3Info;
    QTest::newRow("mp3 by ffmpeg") << ToneFormat::Mp3Lame;
    QTest::newRow("flac") << ToneFormat::Flac;
    QTest::newRow("vorbis") << ToneFormat::Vorbis;
    QTest::newRow("opus") << ToneFormat::Opus;
}

// The encoder's delay is cut off the first entry too: its tone is heard
// from the first block the sink plays.
void TestGapless::soundStartsAtOnce()
{
    QFETCH(ToneFormat, format);
    Player player(m_dir, {tonesOf(format)[0]});
    TForm1 &window = *player.window;
    window.povt->setChecked(false);
    window.selectRow(0);
    window.ListBox1DblClick();
    player.listen(1, kToneMs + 4000);
    QCOMPARE(player.timeline.tones().size(), 1);
    // The 400 Hz tone (0.3 at half volume) peaks 0.6 ms after it starts.
    const float peak = player.timeline.peakOfFirst(std::chrono::milliseconds(2));
    QVERIFY2(peak > 0.1f, qPrintable(QString::number(peak)));
}

void TestGapless::unplayableQueuedEntryStopsPlayback_data()
{
    QTest::addColumn<bool>("missing");
    QTest::addColumn<bool>("repeat");
    QTest::newRow("missing file") << true << false;
    QTest::newRow("not media") << false << false;
    // Going on past the failed entry would come round to the first again.
    QTest::newRow("not media, last row, repeat on") << false << true;
}

// One failure, one box, then silence: the entry that ended does not start
// again, and nothing after the failed one starts either.
void TestGapless::unplayableQueuedEntryStopsPlayback()
{
    QFETCH(bool, missing);
    QFETCH(bool, repeat);
    const QByteArray broken = missing ? QFile::encodeName(m_dir.path()) + "/gone.wav"
                                      : makeTextFile(m_dir.path(), "text.mp3");
    const QList<QByteArray> &wav = tonesOf(ToneFormat::Wav);
    QList<QByteArray> entries{wav[0], broken};
    if (!repeat)
        entries.append(wav[2]);
    Player player(m_dir, entries);
    TForm1 &window = *player.window;
    window.povt->setChecked(repeat);
    window.selectRow(0);
    window.ListBox1DblClick();
    // Long enough for the first entry to be heard twice over, had it started again.
    QTest::qWait(3 * kToneMs + 1000);

    const QList<SoundTimeline::Tone> tones = player.timeline.tones();
    QCOMPARE(tones.size(), 1);
    QCOMPARE(entryOf(tones[0]), 0);
    // The first entry played to its end before the failure was shown.
    QVERIFY2(msBetween(tones[0].start, tones[0].end) >= kToneMs - 30,
             qPrintable(QString::number(msBetween(tones[0].start, tones[0].end))));
    QCOMPARE(player.dialogs.texts(), QStringList{OpenFailureText(ConfiguredSupportAddress())});
    QVERIFY2(player.dialogs.messages[0].details.contains(QFile::decodeName(broken)),
             qPrintable(player.dialogs.messages[0].details));
    QCOMPARE(player.snapshots.size(), 1);
    QCOMPARE(window.playbackStatus(), TForm1::PlaybackStatus::Stopped);
    QCOMPARE(window.playlistModel().playingRow(), -1);
    // The selection stays where it was, as after a failed Next.
    QCOMPARE(window.selectedRow(), 0);
}

void TestGapless::stopAfterQueuingPlaysNothingMore()
{
    const QList<QByteArray> &wav = tonesOf(ToneFormat::Wav);
    Player player(m_dir, {wav[0], wav[1]});
    // The window has named the next entry and the device is about to queue
    // it: the streaming thread holds there until the stop reaches the
    // pipeline, however late the stop comes on a busy machine.
    struct Turn {
        std::mutex mutex;
        std::condition_variable changed;
        bool asked = false;
        bool stopping = false;
    };
    const auto turn = std::make_shared<Turn>();
    GstMediaDevice::Faults faults;
    faults.beforeQueuedRead = [turn] {
        std::unique_lock lock(turn->mutex);
        turn->asked = true;
        turn->changed.wait_for(lock, std::chrono::seconds(10), [&] { return turn->stopping; });
    };
    faults.beforeStateChange = [turn] {
        const std::lock_guard lock(turn->mutex);
        turn->stopping = turn->asked;
        turn->changed.notify_all();
    };
    player.device->setFaults(faults);
    TForm1 &window = *player.window;
    window.selectRow(0);
    window.ListBox1DblClick();
    const auto asked = [turn] {
        const std::lock_guard lock(turn->mutex);
        return turn->asked;
    };
    QTRY_VERIFY_WITH_TIMEOUT(asked(), 10000);
    // The output holds a third of a second ahead of what is heard, so the
    // decoder may reach the end before the first tone sounds on a slow
    // machine; the stop comes once it has.
    QTRY_VERIFY_WITH_TIMEOUT(!player.timeline.tones().isEmpty(), 10000);
    window.stopClick();
    QTest::qWait(kToneMs);
    const QList<SoundTimeline::Tone> tones = player.timeline.tones();
    QCOMPARE(tones.size(), 1);
    QCOMPARE(entryOf(tones[0]), 0);
    QCOMPARE(window.selectedRow(), 0);
    QCOMPARE(player.device->position(), 0);
    QCOMPARE(player.device->fileName(), wav[0]);
}

// playbin switches to a queued file on a streaming thread, adding its
// decoder before giving it the file. A Stop that comes meanwhile stops, with
// no error, and Play then plays the stopped entry.
void TestGapless::stopWhileSwitchingToTheQueuedFile()
{
    const QList<QByteArray> &wav = tonesOf(ToneFormat::Wav);
    Player player(m_dir, {wav[0], wav[1]});
    struct Switch {
        std::mutex mutex;
        std::condition_variable changed;
        bool asked = false;
        bool held = false;
        bool stopped = false;
    };
    const auto at = std::make_shared<Switch>();
    GstMediaDevice::Faults faults;
    faults.beforeQueuedRead = [at] {
        const std::lock_guard lock(at->mutex);
        at->asked = true;
    };
    // The switch waits there until the Stop is over; a Stop that waits for
    // the switch itself lets it go on after a second.
    faults.whileDecoderAdded = [at] {
        std::unique_lock lock(at->mutex);
        if (!at->asked || at->held)
            return;
        at->held = true;
        at->changed.notify_all();
        at->changed.wait_for(lock, std::chrono::seconds(1), [&] { return at->stopped; });
    };
    player.device->setFaults(faults);
    TForm1 &window = *player.window;
    window.selectRow(0);
    window.ListBox1DblClick();
    const auto held = [at] {
        const std::lock_guard lock(at->mutex);
        return at->held;
    };
    QTRY_VERIFY_WITH_TIMEOUT(held(), 10000);
    window.stopClick();
    {
        const std::lock_guard lock(at->mutex);
        at->stopped = true;
        at->changed.notify_all();
    }
    QVERIFY(player.dialogs.messages.isEmpty());
    QCOMPARE(player.device->position(), 0);
    QCOMPARE(player.device->fileName(), wav[0]);
    player.timeline.clear();
    window.playClick();
    player.listen(1, 10000);
    const QList<SoundTimeline::Tone> tones = player.timeline.tones();
    QVERIFY(!tones.isEmpty());
    QCOMPARE(entryOf(tones[0]), 0);
    QCOMPARE(window.selectedRow(), 0);
}

QTEST_MAIN(TestGapless)
#include "tst_gapless.moc"
