#include "app/tform1.h"

#include "app/openfailuretext.h"
#include "app/playlistview.h"
#include "app/statusannouncement.h"
#include "playback/devicetexts.h"
#include "playback/navigation.h"
#include "playlist/playlistmodel.h"
#include "timefmt/formatminsec.h"

#include <QCheckBox>
#include <QTimer>

// The transport: starting, pausing, stopping and stepping through entries,
// following the device as it plays, the position timer and the deferred seek.

namespace {

// What a screen reader is told as playback pauses, goes on or stops.
const QString pausedText = QStringLiteral("Пауза");
const QString resumedText = QStringLiteral("Відтворення");
const QString stoppedText = QStringLiteral("Стоп");

// Sets a flag for as long as it lives.
class RaisedFlag {
public:
    explicit RaisedFlag(bool &flag) : m_flag(flag) { m_flag = true; }
    ~RaisedFlag() { m_flag = false; }
    RaisedFlag(const RaisedFlag &) = delete;
    RaisedFlag &operator=(const RaisedFlag &) = delete;

private:
    bool &m_flag;
};

} // namespace

void TForm1::PlayTarget()
{
    if (!m_continuing)
        m_emptyRun.reset();
    TargetLine = shuffledTarget(TargetLine);
    TrackBar2->setEnabled(true);
    MediaPlayer1->setFileName(m_playlist.readEntry(TargetLine - 2));
    MediaPlayer1->setOpeningVolume(TrackBar1->value());
    try {
        MediaPlayer1->open();
        MediaPlayer1->play();
    } catch (const EMCIDeviceError &error) {
        // Whatever played before was closed by the open, and nothing plays now:
        // not paused either, so that the next play starts an entry.
        Paused = false;
        m_stopped = true;
        ++m_openFailures;
        Q_EMIT playbackChanged();
        showOpenFailure(error.text());
        return;
    }
    Paused = false;
    showStartedTrack();
}

int32_t TForm1::shuffledTarget(int32_t targetLine)
{
    if (rand->isChecked() && FileCount > 0)
        return 2 + m_shuffle.draw(FileCount);
    return targetLine;
}

// The window in line with the entry TargetLine names, which has just begun.
void TForm1::showStartedTrack()
{
    m_stopped = false;
    cancelPendingSeek();
    m_model->setPlayingRow(TargetLine - 2);
    try {
        const int currentBefore = ListBox1->currentIndex().row();
        selectRow(TargetLine - 2);
        // A reader says the row the list's focus moves to; the title holds the
        // same words and is not said a second time then.
        const bool saidByList =
            ListBox1->hasFocus() && ListBox1->currentIndex().row() != currentBefore;
        startTimer(Timer1);
        SetVolume(*MediaPlayer1, TrackBar1->value());
        ShowTrackLength();
        startTimer(Timer3);
        if (const int row = selectedRow(); row >= 0)
            setApplicationTitle(m_model->rowText(row), !saidByList);
    } catch (const EMCIDeviceError &) {
        recoverSelectionAfterFailure();
    }
    ++m_trackStarts;
    Q_EMIT trackStarted();
    Q_EMIT playbackChanged();
    // Once the window has shown the track, not within its change.
    QTimer::singleShot(0, this, &TForm1::prepareNeighbours);
}

// The entries Next and Previous would start get ready in the device, so that
// either starts at once. Nothing is asked where the choice is drawn at random
// or the list must be read again first.
void TForm1::prepareNeighbours()
{
    if (m_stopped || rand->isChecked() || !m_playlist.isUnchanged())
        return;
    const NavigationStep steps[] = {StepForPrevious(FileCount, selectedRow()),
                                    StepForNext(FileCount, selectedRow(), povt->isChecked())};
    for (const NavigationStep &step : steps) {
        if (step.kind != NavigationStep::Kind::Start)
            continue;
        try {
            MediaPlayer1->prepare(m_playlist.readEntry(step.targetLine - 2));
        } catch (...) {
            // The step itself reads the list again and reports what is wrong.
        }
    }
}

// While nothing plays, the selected entry gets ready in the device, so that
// Enter, a double-click or Play starts it at once. Nothing is asked where
// Play draws at random or the list must be read again first.
void TForm1::prepareSelectedEntry()
{
    const int row = selectedRow();
    if (playbackStatus() != PlaybackStatus::Stopped || row < 0 || rand->isChecked() ||
        !m_playlist.isUnchanged())
        return;
    try {
        MediaPlayer1->prepare(m_playlist.readEntry(row));
    } catch (...) {
        // Playing the entry reads the list again and reports what is wrong.
    }
}

// A selection made while the device was still setting itself up is got
// ready once it has.
void TForm1::warmUpDevice()
{
    MediaPlayer1->prepareInBackground([this] { guarded([this] { prepareSelectedEntry(); }); });
}

// When the list was written anew since the entry was queued, in a way that
// tells nothing of where its row went, the entry plays without a row.
void TForm1::nextTrackBegan()
{
    if (m_emptyRun.endedBeforeNext(m_shownLength, FileCount)) {
        stopAfterEmptyRun();
        return;
    }
    TargetLine = m_queuedTarget > 0 ? m_queuedTarget : 1;
    // The slider and the elapsed time show the new entry at once, not at the next tick.
    {
        const RaisedFlag following(m_followingDevice);
        TrackBar2->follow(MediaPlayer1->trackLength(), MediaPlayer1->position());
    }
    Timer3Timer();
    showStartedTrack();
}

// Asked by the device, a short while before the playing entry ends, for the
// entry to follow it: the one nextClick would start at this moment. Nothing is
// queued where nextClick would start nothing, or would read the list again first.
QByteArray TForm1::queueNextEntry()
{
    m_queuedTarget = 0;
    if (m_stopped || !m_playlist.isUnchanged())
        return {};
    const NavigationStep step = StepForNext(FileCount, selectedRow(), povt->isChecked());
    if (step.kind != NavigationStep::Kind::Start)
        return {};
    const int32_t target = shuffledTarget(step.targetLine);
    try {
        QByteArray path = m_playlist.readEntry(target - 2);
        m_queuedTarget = target;
        return path;
    } catch (...) {
        // The end of the track reads the list again and reports what is wrong.
        return {};
    }
}

// True when the device had news: the sound output could not start, a queued
// entry began, or could not be played.
bool TForm1::followDevice()
{
    if (stopAfterFailedStart())
        return true;
    if (MediaPlayer1->takeQueuedStart()) {
        nextTrackBegan();
        return true;
    }
    return stopAfterFailedQueuedEntry();
}

// The sound output did not start after the track was shown as playing (its
// server refused, or did not answer in time): reported as PlayTarget reports
// an entry that could not be played, and nothing plays.
bool TForm1::stopAfterFailedStart()
{
    const QString failure = MediaPlayer1->takeStartFailure();
    if (failure.isEmpty())
        return false;
    endPlayback();
    ++m_openFailures;
    showOpenFailure(failure);
    return true;
}

// The entry queued after the one that ended could not be played: reported
// once, as PlayTarget reports a failed open, and playback ends there. Going
// on past it could come round to the entry that just ended (two rows and
// repeat), which would then play again and again, a box after each time.
bool TForm1::stopAfterFailedQueuedEntry()
{
    const QString failure = MediaPlayer1->takeQueuedFailure();
    if (failure.isEmpty())
        return false;
    endPlayback();
    ++m_openFailures;
    showOpenFailure(failure);
    MediaPlayer1->stop();
    return true;
}

// The entries in a run ended as soon as they began, each followed by the
// next at once: going on would only go round them again, heard by nobody.
// Playback ends as after an entry that could not be played.
void TForm1::stopAfterEmptyRun()
{
    const QByteArray path = MediaPlayer1->fileName();
    m_emptyRun.reset();
    MediaPlayer1->stop();
    endPlayback();
    ++m_openFailures;
    showOpenFailure(DeviceTexts::playFailure(path, DeviceTexts::endedAtOnce()));
}

// Nothing plays any more and nothing follows: the window says it is
// stopped, the time reads nothing played, no row is shown as playing, and the position timer rests
// until a track starts, so that selecting a row later does not start the one after it.
void TForm1::endPlayback()
{
    Paused = false;
    m_stopped = true;
    Timer1->stop();
    setLengthText(noTime);
    Timer3Timer();
    m_model->setPlayingRow(-1);
    m_selectedPrepare->start();
    Q_EMIT playbackChanged();
}

TForm1::PlaybackStatus TForm1::playbackStatus() const
{
    if (m_stopped || MediaPlayer1->deviceId() == 0)
        return PlaybackStatus::Stopped;
    return Paused ? PlaybackStatus::Paused : PlaybackStatus::Playing;
}

std::optional<QByteArray> TForm1::fileInPlay() const
{
    if (playbackStatus() == PlaybackStatus::Stopped)
        return std::nullopt;
    return MediaPlayer1->fileName();
}

// The box keeps its short text; which file failed, and why, is in its details.
void TForm1::showOpenFailure(const QString &reason)
{
    showMessage(OpenFailureText(ConfiguredSupportAddress()), reason);
}

// The track plays on; the selection moves on so that the next command does
// not land on the entry whose details could not be read.
void TForm1::recoverSelectionAfterFailure()
{
    int row = selectedRow() + 1;
    if (row >= FileCount - 1)
        row = 0;
    selectRow(row);
}

void TForm1::ShowTrackLength()
{
    m_shownLength = MediaPlayer1->trackLength();
    setLengthText(FormatMinSec(m_shownLength));
}

void TForm1::playClick()
{
    reloadChangedPlaylist();
    const NavigationStep step = StepForPlay(FileCount, selectedRow(), Paused);
    if (step.kind == NavigationStep::Kind::Resume) {
        MediaPlayer1->pause();
    } else if (step.kind == NavigationStep::Kind::Start) {
        TargetLine = step.targetLine;
        PlayTarget();
    }
    Paused = false;
    if (step.kind == NavigationStep::Kind::Resume) {
        m_announcement->announce(resumedText);
        Q_EMIT playbackChanged();
    }
}

void TForm1::pauseClick()
{
    if (!TrackBar2->isEnabled() || MediaPlayer1->deviceId() == 0)
        return;
    MediaPlayer1->pause();
    Paused = !Paused;
    m_announcement->announce(Paused ? pausedText : resumedText);
    Q_EMIT playbackChanged();
}

void TForm1::playPauseKey()
{
    if (playbackStatus() == PlaybackStatus::Playing)
        pauseClick();
    else
        playClick();
}

// The slider says its new value itself while it has the focus.
void TForm1::volumeKey(int steps)
{
    TrackBar1->setValue(TrackBar1->value() + steps * TrackBar1->singleStep());
    if (!TrackBar1->hasFocus())
        m_announcement->announce(TrackBar1->valueText());
}

void TForm1::stopClick()
{
    MediaPlayer1->stop();
    MediaPlayer1->setPosition(0);
    {
        // The thumb goes back to the start at once, also when the position timer
        // rests after a track that nothing followed; this is no drag.
        const RaisedFlag following(m_followingDevice);
        TrackBar2->follow(TrackBar2->maximum(), 0);
    }
    TrackBar2->setEnabled(false);
    setLengthText(noTime);
    Paused = false;
    m_stopped = true;
    cancelPendingSeek();
    m_model->setPlayingRow(-1);
    m_selectedPrepare->start();
    m_announcement->announce(stoppedText);
    Q_EMIT playbackChanged();
}

void TForm1::PrevClick()
{
    reloadChangedPlaylist();
    const NavigationStep step = StepForPrevious(FileCount, selectedRow());
    if (step.kind == NavigationStep::Kind::Start) {
        TargetLine = step.targetLine;
        PlayTarget();
    }
}

void TForm1::nextClick()
{
    reloadChangedPlaylist();
    const NavigationStep step = StepForNext(FileCount, selectedRow(), povt->isChecked());
    if (step.kind == NavigationStep::Kind::Stop) {
        stopClick();
    } else if (step.kind == NavigationStep::Kind::Start) {
        TargetLine = step.targetLine;
        PlayTarget();
    }
}

void TForm1::BitBtn3Click()
{
    povt->toggle();
}

void TForm1::BitBtn4Click()
{
    rand->toggle();
}

void TForm1::TrackBar1Change()
{
    SetVolume(*MediaPlayer1, TrackBar1->value());
}

void TForm1::Timer1Timer()
{
    if (followDevice() || MediaPlayer1->deviceId() == 0)
        return;
    {
        // Following the device is not a drag: it must never start a seek.
        const RaisedFlag following(m_followingDevice);
        TrackBar2->follow(MediaPlayer1->trackLength(), MediaPlayer1->position());
    }
    // Lengths estimated at the open are revised as the stream is read.
    if (TrackBar2->isEnabled() && MediaPlayer1->trackLength() != m_shownLength)
        ShowTrackLength();
    const QString streamError = MediaPlayer1->takeStreamError();
    if (!streamError.isEmpty() && MediaPlayer1->outputLost()) {
        stopAfterLostOutput(streamError);
        return;
    }
    const quint64 failuresBefore = m_openFailures;
    if (MediaPlayer1->trackLength() == TrackBar2->value())
        finishTrack();
    // When the entry after it could not be opened either, its box says what
    // failed; a second box for the same end would only follow it.
    if (!streamError.isEmpty() && m_openFailures == failuresBefore)
        showMessage(streamError);
}

// The end of a track is handled once. When the next-click after it starts
// nothing (no row selected, the list cleared), playback has ended.
void TForm1::finishTrack()
{
    const bool followed = StepForNext(FileCount, selectedRow(), povt->isChecked()).kind ==
                          NavigationStep::Kind::Start;
    if (followed && m_emptyRun.endedBeforeNext(m_shownLength, FileCount)) {
        stopAfterEmptyRun();
        return;
    }
    const quint64 startsBefore = m_trackStarts;
    {
        const RaisedFlag continuing(m_continuing);
        nextClick();
    }
    if (m_trackStarts != startsBefore || m_stopped)
        return;
    endPlayback();
}

// The sound output went away: every entry would fail alike, so playback stops
// with one message instead of going on to the next, and the timers rest. The
// next Play opens the entry afresh, on a new connection to the output.
void TForm1::stopAfterLostOutput(const QString &error)
{
    {
        // The thumb goes back to the start, as after a stop; this is no drag.
        const RaisedFlag following(m_followingDevice);
        TrackBar2->setValue(0);
    }
    TrackBar2->setEnabled(false);
    setLengthText(noTime);
    cancelPendingSeek();
    endPlayback();
    showMessage(error);
}

void TForm1::TrackBar2Change()
{
    if (m_followingDevice)
        return;
    const int slider = TrackBar2->value();
    if (slider - MediaPlayer1->position() <= 1000 && slider - MediaPlayer1->position() >= -1000)
        return;
    if (MediaPlayer1->position() > 1200) {
        Timer1->stop();
        startTimer(Timer2);
    }
}

void TForm1::Timer2Timer()
{
    moveDevice(TrackBar2->value());
    Timer2->stop();
    Q_EMIT seeked();
    Q_EMIT playbackChanged();
}

void TForm1::seekTo(int32_t ms)
{
    if (MediaPlayer1->deviceId() == 0)
        return;
    moveDevice(ms);
    {
        const RaisedFlag following(m_followingDevice);
        TrackBar2->follow(TrackBar2->maximum(), MediaPlayer1->position());
    }
    Q_EMIT seeked();
    Q_EMIT playbackChanged();
}

// Where a deferred seek ends, and where an explicit one goes at once.
void TForm1::moveDevice(int32_t ms)
{
    MediaPlayer1->setPosition(ms);
    MediaPlayer1->play();
    Paused = false;
    m_stopped = false;
    startTimer(Timer1);
}

void TForm1::cancelPendingSeek()
{
    if (!Timer2->isActive())
        return;
    Timer2->stop();
    startTimer(Timer1);
}

// Once playback has ended, a device that stopped on an error may still
// report where it stood: the time then reads nothing played.
void TForm1::Timer3Timer()
{
    const int32_t position = m_stopped ? 0 : MediaPlayer1->position();
    setElapsedText(FormatMinSec(position) + QStringLiteral(" / "));
}
