#include "app/tform1.h"

#include "app/artwork.h"
#include "app/conversationgate.h"
#include "app/importsession.h"
#include "app/missingrowswatcher.h"
#include "app/openfailuretext.h"
#include "app/playlistedits.h"
#include "app/playlistview.h"
#include "app/userdialogs.h"
#include "filetype/tform3.h"
#include "playback/navigation.h"
#include "playlist/foreignplaylist.h"
#include "playlist/playlistmodel.h"
#include "timefmt/formatminsec.h"

#include <algorithm>
#include <cerrno>
#include <QCheckBox>
#include <QDropEvent>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSlider>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>
#include <unistd.h>
#include <utility>

namespace {

const QString countPrefix = QStringLiteral("Завантажено файлів: ");
const QString emptyPlaylistText = QStringLiteral("Файлів у плейлісті не знайдено!");
const QString changedOutsideText =
    QStringLiteral("Плейліст змінено іншою програмою: список перечитано.");
constexpr int changedOutsideShownMs = 8000;
const QString playlistsFilter = QStringLiteral("Плейлісти (*.m3u *.m3u8 *.pls)");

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

// The paths of the dropped local files and folders, as bytes: a file manager
// percent-encodes a name's bytes, so names that are not UTF-8 come through whole.
QList<QByteArray> droppedPaths(const QMimeData &data)
{
    QList<QByteArray> paths;
    if (!data.hasUrls())
        return paths;
    for (const QUrl &url : data.urls()) {
        if (!url.isLocalFile() || !(url.host().isEmpty() || url.host() == u"localhost"))
            continue;
        const QByteArray path =
            QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
        if (path.startsWith('/'))
            paths.append(path);
    }
    return paths;
}

bool allPlaylistFiles(const QList<QByteArray> &paths)
{
    return std::ranges::all_of(paths, [](const QByteArray &path) { return IsPlaylistFile(path); });
}

// A drop copies the names in; a move offered alone is refused, as the file
// manager would then delete what was dropped.
bool takeDropAction(QDropEvent &event)
{
    for (const Qt::DropAction action : {Qt::CopyAction, Qt::LinkAction}) {
        if (event.possibleActions() & action) {
            event.setDropAction(action);
            event.accept();
            return true;
        }
    }
    event.ignore();
    return false;
}

} // namespace

TForm1::TForm1(std::unique_ptr<MediaDevice> device, UserDialogs &dialogs, const QByteArray &homeDir,
               QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      MediaPlayer1(std::move(device)), m_conversations(new ConversationGate(dialogs, this)),
      m_playlist(homeDir), HomeDir(homeDir)
{
    setObjectName(QStringLiteral("Form1"));
    setApplicationTitle(productTitle);
    createControls();
    setTabOrder();
    connectHandlers();
    guarded([this] { FormCreate(); });
    Form3 = new TForm3(this);
    Form3->setObjectName(QStringLiteral("Form3"));
    connect(Form3, &TForm3::maskChosen, this, &TForm1::setFileMask);
}

TForm1::~TForm1() = default;

void TForm1::connectHandlers()
{
    const auto on = [this](auto *sender, auto signal, void (TForm1::*handler)()) {
        connect(sender, signal, this, [this, handler] { guarded([&] { (this->*handler)(); }); });
    };
    connect(ListBox1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TForm1::rememberSelectedEntry);
    on(BitBtn1, &QPushButton::clicked, &TForm1::BitBtn1Click);
    on(BitBtn2, &QPushButton::clicked, &TForm1::BitBtn2Click);
    on(BitBtn5, &QPushButton::clicked, &TForm1::BitBtn5Click);
    on(play, &QPushButton::clicked, &TForm1::playClick);
    on(pause, &QPushButton::clicked, &TForm1::pauseClick);
    on(stop, &QPushButton::clicked, &TForm1::stopClick);
    on(Prev, &QPushButton::clicked, &TForm1::PrevClick);
    on(next, &QPushButton::clicked, &TForm1::nextClick);
    on(BitBtn3, &QPushButton::clicked, &TForm1::BitBtn3Click);
    on(BitBtn4, &QPushButton::clicked, &TForm1::BitBtn4Click);
    on(ListBox1, &QAbstractItemView::doubleClicked, &TForm1::ListBox1DblClick);
    connect(ListBox1, &QWidget::customContextMenuRequested, this, &TForm1::ListBox1ContextPopup);
    on(AddPlaylistItem, &QAction::triggered, &TForm1::AddPlaylistItemClick);
    on(SavePlaylistItem, &QAction::triggered, &TForm1::SavePlaylistItemClick);
    on(FindMovedItem, &QAction::triggered, &TForm1::FindMovedItemClick);
    on(TrackBar1, &QSlider::valueChanged, &TForm1::TrackBar1Change);
    on(TrackBar2, &QSlider::valueChanged, &TForm1::TrackBar2Change);
    // A box opened inside a tick would hold that timer still until it closes:
    // what a tick has to say is shown once the tick has returned.
    const auto onTick = [this](QTimer *timer, void (TForm1::*handler)()) {
        connect(timer, &QTimer::timeout, this, [this, handler] {
            const ConversationGate::Deferral deferral(*m_conversations);
            guarded([&] { (this->*handler)(); });
        });
    };
    onTick(Timer1, &TForm1::Timer1Timer);
    onTick(Timer2, &TForm1::Timer2Timer);
    onTick(Timer3, &TForm1::Timer3Timer);
    connect(m_deviceWatch, &QTimer::timeout, this, [this] {
        const ConversationGate::Deferral deferral(*m_conversations);
        guarded([this] { followDevice(); });
    });
    MediaPlayer1->setNextFileSource([this] { return queueNextEntry(); });
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ListBox1->viewport()) {
        const QEvent::Type type = event->type();
        if (type == QEvent::DragEnter || type == QEvent::DragMove) {
            auto *drag = static_cast<QDragMoveEvent *>(event);
            if (ListBox1DragOver(*drag->mimeData()))
                takeDropAction(*drag);
            else
                drag->ignore();
            return true;
        }
        if (type == QEvent::Drop) {
            auto *drop = static_cast<QDropEvent *>(event);
            if (ListBox1DragOver(*drop->mimeData()) && takeDropAction(*drop))
                guarded([&] { ListBox1DragDrop(*drop->mimeData()); });
            else
                drop->ignore();
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto *keyEvent = static_cast<QKeyEvent *>(event);
    const bool enter = keyEvent->key() == Qt::Key_Return || keyEvent->key() == Qt::Key_Enter;
    if (watched == ListBox1) {
        if (keyEvent->key() == Qt::Key_Delete)
            guarded([&] { ListBox1KeyDown(keyEvent->key()); });
        else if (enter)
            guarded([&] { ListBox1KeyPress(QLatin1Char('\r')); });
        else if (keyEvent->key() == Qt::Key_Space)
            guarded([&] { ListBox1KeyPress(QLatin1Char(' ')); });
        return false; // the list's own key handling still runs
    }
    // A focused button answers Enter as well as Space.
    if (auto *button = qobject_cast<QPushButton *>(watched); button && enter) {
        button->click();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Enter works the focused button at once, so its focus frame shows at once
    // too: the style draws it only once the keyboard has moved the focus, and
    // showing a window forgets that.
    setAttribute(Qt::WA_KeyboardFocusChange);
    if (m_placed)
        return;
    m_placed = true;
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

void TForm1::setApplicationTitle(const QString &title)
{
    m_applicationTitle = title;
    setWindowTitle(title);
}

void TForm1::runFromOutside(const QString &kind, std::function<void()> command)
{
    m_conversations->runOrQueue(kind, [this, command = std::move(command)] { guarded(command); });
}

void TForm1::showMessage(const QString &text, const QString &details)
{
    m_conversations->showMessage(m_applicationTitle, text, details);
}

int TForm1::selectedRow() const
{
    const QModelIndexList rows = ListBox1->selectionModel()->selectedIndexes();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void TForm1::selectRow(int row)
{
    if (row < 0 || row >= m_model->rowCount()) {
        ListBox1->clearSelection();
        return;
    }
    const QModelIndex index = m_model->index(row);
    ListBox1->setCurrentIndex(index);
    ListBox1->scrollTo(index);
}

void TForm1::startTimer(QTimer *timer)
{
    if (!timer->isActive())
        timer->start();
}

void TForm1::FormCreate()
{
    LoadPlaylist();
    FileMask = QStringLiteral("*.mp3");
}

void TForm1::setCountLabel()
{
    setCountText(countPrefix + QString::number(FileCount));
}

void TForm1::appendRows(const QList<QByteArray> &names)
{
    m_model->appendNames(names);
    FileCount += int32_t(names.size());
}

void TForm1::LoadPlaylist()
{
    loadPlaylistFinding({});
}

// LoadPlaylist, finding the line of `lookup` on the way; -1 when it is not there.
qsizetype TForm1::loadPlaylistFinding(const PlaylistFile::Lookup &lookup)
{
    m_imports->dropImportedRows();
    FileCount = 0;
    m_model->clear();
    setCountText(QString());
    PlaylistFile::Loaded loaded = m_playlist.load(lookup);
    if (loaded.created)
        return -1;
    showRows(std::move(loaded.names));
    return loaded.foundLine;
}

// The rows of the file as just read or written, and the count (or the word
// that there is none).
void TForm1::showRows(NameList names)
{
    FileCount = int32_t(names.size());
    m_model->setNames(std::move(names));
    if (FileCount == 0)
        showMessage(emptyPlaylistText);
    else
        setCountLabel();
}

bool TForm1::reloadChangedPlaylist()
{
    if (m_playlist.isUnchanged())
        return false;
    const bool known = m_rememberedRow >= 0 && m_rememberedRow == selectedRow();
    const PlaylistFile::Lookup selected{m_rememberedPath, known ? m_rememberedRow : -1};
    m_rememberedRow = -1;
    const qsizetype found = loadPlaylistFinding(selected);
    StatusBar1->showMessage(changedOutsideText, changedOutsideShownMs);
    selectRow(int(found));
    return true;
}

// Reads the path of the selected row while the file still matches the list,
// so that a reload after a change by another program can find the entry again.
void TForm1::rememberSelectedEntry()
{
    m_rememberedRow = -1;
    const int row = selectedRow();
    if (row < 0 || !m_playlist.isUnchanged())
        return;
    try {
        m_rememberedPath = m_playlist.readEntry(row);
        m_rememberedRow = row;
    } catch (...) {
        // Bookkeeping only: the next operation on the file reports what is wrong with it.
    }
}

void TForm1::BitBtn1Click()
{
    m_edits->clear();
}

void TForm1::clearRows()
{
    m_imports->dropImportedRows();
    m_model->clear();
    FileCount = 0;
}

void TForm1::ListBox1KeyDown(int key)
{
    if (key == Qt::Key_Delete)
        m_edits->removeSelected();
}

void TForm1::showRewrittenRows(NameList names)
{
    m_imports->dropImportedRows();
    showRows(std::move(names));
}

void TForm1::ListBox1KeyPress(QChar key)
{
    if (key == QLatin1Char('\r')) {
        if (selectedRow() >= 0)
            ListBox1DblClick();
    } else if (key == QLatin1Char(' ')) {
        showMessage(QStringLiteral("probel"));
    }
}

void TForm1::ListBox1DblClick()
{
    reloadChangedPlaylist();
    const int row = selectedRow();
    if (row < 0)
        return;
    TargetLine = row + 2;
    // The clicked row plays even with shuffle on; shuffle is back on afterwards.
    const bool shuffle = rand->isChecked();
    rand->setChecked(false);
    const auto restoreShuffle = qScopeGuard([&] { rand->setChecked(shuffle); });
    PlayTarget();
}

void TForm1::PlayTarget()
{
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
    try {
        selectRow(TargetLine - 2);
        startTimer(Timer1);
        startTimer(m_deviceWatch);
        SetVolume(*MediaPlayer1, TrackBar1->value());
        ShowTrackLength();
        startTimer(Timer3);
        if (const int row = selectedRow(); row >= 0)
            setApplicationTitle(m_model->rowText(row));
    } catch (const EMCIDeviceError &) {
        recoverSelectionAfterFailure();
    }
    ++m_trackStarts;
    Q_EMIT trackStarted();
    Q_EMIT playbackChanged();
}

void TForm1::nextTrackBegan()
{
    TargetLine = m_queuedTarget;
    // The slider and the elapsed time show the new entry at once, not at the next tick.
    {
        const RaisedFlag following(m_followingDevice);
        TrackBar2->setMaximum(MediaPlayer1->trackLength());
        TrackBar2->setValue(MediaPlayer1->position());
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

// True when the device had news: a queued entry began, or could not be played.
bool TForm1::followDevice()
{
    if (MediaPlayer1->takeQueuedStart()) {
        nextTrackBegan();
        return true;
    }
    return skipFailedQueuedEntry();
}

// The entry queued after the one that ended could not be played: reported as
// PlayTarget reports a failed open, and playback goes on from the entry after it.
bool TForm1::skipFailedQueuedEntry()
{
    const QString failure = MediaPlayer1->takeQueuedFailure();
    if (failure.isEmpty())
        return false;
    showOpenFailure(failure);
    selectRow(m_queuedTarget - 2);
    nextClick();
    return true;
}

TForm1::PlaybackStatus TForm1::playbackStatus() const
{
    if (m_stopped || MediaPlayer1->deviceId() == 0)
        return PlaybackStatus::Stopped;
    return Paused ? PlaybackStatus::Paused : PlaybackStatus::Playing;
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
    if (step.kind == NavigationStep::Kind::Resume)
        Q_EMIT playbackChanged();
}

void TForm1::pauseClick()
{
    if (!TrackBar2->isEnabled() || MediaPlayer1->deviceId() == 0)
        return;
    MediaPlayer1->pause();
    Paused = !Paused;
    Q_EMIT playbackChanged();
}

void TForm1::stopClick()
{
    MediaPlayer1->stop();
    MediaPlayer1->setPosition(0);
    TrackBar2->setEnabled(false);
    setLengthText(noTime);
    Paused = false;
    m_stopped = true;
    cancelPendingSeek();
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
        TrackBar2->setMaximum(MediaPlayer1->trackLength());
        TrackBar2->setValue(MediaPlayer1->position());
    }
    // Lengths estimated at the open are revised as the stream is read.
    if (TrackBar2->isEnabled() && MediaPlayer1->trackLength() != m_shownLength)
        ShowTrackLength();
    const QString streamError = MediaPlayer1->takeStreamError();
    if (MediaPlayer1->trackLength() == TrackBar2->value())
        finishTrack();
    if (!streamError.isEmpty())
        showMessage(streamError);
}

// The end of a track is handled once. When the next-click after it starts
// nothing (no row selected, the list cleared), playback has ended: the window
// says it is stopped, and the position timer rests until a track starts, so
// that selecting a row later does not start the one after it.
void TForm1::finishTrack()
{
    const quint64 startsBefore = m_trackStarts;
    nextClick();
    if (m_trackStarts != startsBefore || m_stopped)
        return;
    m_stopped = true;
    Timer1->stop();
    m_deviceWatch->stop();
    Q_EMIT playbackChanged();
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
        TrackBar2->setValue(MediaPlayer1->position());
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

void TForm1::Timer3Timer()
{
    setElapsedText(FormatMinSec(MediaPlayer1->position()) + QStringLiteral(" / "));
}

void TForm1::BitBtn5Click()
{
    Form3->show();
    Form3->raise();
    Form3->activateWindow();
}

QByteArray TForm1::BrowseForFolder(const QString &prompt)
{
    return m_conversations->browseForFolder(prompt);
}

bool TForm1::isImporting() const
{
    return m_imports->isRunning();
}

bool TForm1::isListBusy() const
{
    return isImporting() || m_edits->isRewriting();
}

void TForm1::BitBtn2Click()
{
    if (isListBusy())
        return;
    const QByteArray folder = BrowseForFolder(QStringLiteral("Оберіть теку"));
    if (folder.isEmpty())
        return;
    if (::chdir(folder.constData()) != 0)
        throw EInOutError::fromErrno(QStringLiteral("Не вдалося перейти до теки"), folder, errno);
    AddFolderToPlaylist(folder);
}

void TForm1::AddFolderToPlaylist(const QByteArray &folder)
{
    m_imports->startFolder(folder, FileMask);
}

bool TForm1::ListBox1DragOver(const QMimeData &data) const
{
    return !isListBusy() && !droppedPaths(data).isEmpty();
}

// The drop runs as an import does, on the same worker and with the same
// bookkeeping; only the current directory is left as it was.
void TForm1::ListBox1DragDrop(const QMimeData &data)
{
    if (isListBusy())
        return;
    const QList<QByteArray> items = droppedPaths(data);
    if (items.isEmpty())
        return;
    if (allPlaylistFiles(items))
        ImportPlaylists(items);
    else
        m_imports->startItems(items, FileMask);
}

// The menu pops up without a loop of its own: its items run from the window's loop.
void TForm1::ListBox1ContextPopup(const QPoint &pos)
{
    AddPlaylistItem->setEnabled(!isListBusy());
    SavePlaylistItem->setEnabled(!m_edits->isRemoving());
    FindMovedItem->setEnabled(!isListBusy());
    PopupMenu1->popup(ListBox1->viewport()->mapToGlobal(pos));
}

void TForm1::AddPlaylistItemClick()
{
    if (isListBusy())
        return;
    const QByteArray path =
        m_conversations->openFile(QStringLiteral("Оберіть плейліст"), playlistsFilter);
    if (!path.isEmpty())
        ImportPlaylists({path});
}

void TForm1::SavePlaylistItemClick()
{
    m_edits->saveAsPlaylist();
}

void TForm1::FindMovedItemClick()
{
    m_edits->findMoved();
}

void TForm1::ImportPlaylists(const QList<QByteArray> &paths)
{
    if (isListBusy())
        return;
    m_imports->importPlaylists(paths);
}
