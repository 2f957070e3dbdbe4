#include "app/tform1.h"

#include "app/artwork.h"
#include "app/conversationgate.h"
#include "app/firstintent.h"
#include "app/importsession.h"
#include "app/keyboardreturn.h"
#include "app/mainwindowaccessible.h"
#include "app/missingrowswatcher.h"
#include "app/playlistedits.h"
#include "app/playlistview.h"
#include "app/statusannouncement.h"
#include "app/userdialogs.h"
#include "core/ownedthread.h"
#include "filetype/tform3.h"
#include "playlist/foreignplaylist.h"
#include "playlist/playlistmodel.h"

#include <algorithm>
#include <cerrno>
#include <QAccessible>
#include <QDropEvent>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>
#include <unistd.h>
#include <utility>

namespace {

constexpr int typedTextShownMs = 10000;
// Longer than the keyboard's repeat interval, shorter than a hand takes from
// selecting a row to Enter or a double-click's second press.
constexpr int kSelectedPrepareDelay = 50;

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
    MainWindowAccessible::install();
    setApplicationTitle(productTitle);
    createControls();
    setTabOrder();
    connectHandlers();
    guarded([this] { FormCreate(); });
}

// Made when first opened, not with the window: its box and its list of types
// take a part of the start's time, for a dialog many starts never open.
void TForm1::createFileTypeDialog()
{
    Form3 = new TForm3(this);
    Form3->setObjectName(QStringLiteral("Form3"));
    connect(Form3, &TForm3::maskChosen, this, &TForm1::setFileMask);
    connect(Form3, &TForm3::typedTextNotTaken, this, [this](const QString &, const QString &mask) {
        showStatus(QStringLiteral("Можна обрати лише тип зі списку; «+» шукатиме %1.").arg(mask),
                   typedTextShownMs);
    });
    // The dialog does not block the window, so it is no conversation of the
    // gate's: the keyboard comes back from it here.
    connect(Form3, &TForm3::hidden, this,
            [this] { KeyboardReturn::giveBack(this, focusWidget()); });
}

// The workers of a deletion, an import and a search read the playlist and
// report to the window: they are stopped and waited for while both are still
// here, before the members and the child objects go.
TForm1::~TForm1()
{
    const bool stopped = m_edits->stopWork(closingBound) && m_imports->stopWork(closingBound);
    // A worker that does not stop (a write the disk does not finish) reads
    // what is about to be freed. The playlist on the disk is whole at every
    // moment (replaced by a rename, appended in whole flushed lines), so the
    // process ends here, leaving it as it is.
    if (!stopped)
        OwnedThread::endProcess(0);
}

void TForm1::connectHandlers()
{
    const auto on = [this](auto *sender, auto signal, void (TForm1::*handler)()) {
        connect(sender, signal, this, [this, handler] { guarded([&] { (this->*handler)(); }); });
    };
    connect(ListBox1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TForm1::rememberSelectedEntry);
    // Arrow keys held down move the selection many times a second; only the
    // row it rests on is got ready.
    m_selectedPrepare = new QTimer(this);
    m_selectedPrepare->setSingleShot(true);
    m_selectedPrepare->setInterval(kSelectedPrepareDelay);
    connect(m_selectedPrepare, &QTimer::timeout, this,
            [this] { guarded([this] { prepareSelectedEntry(); }); });
    connect(ListBox1->selectionModel(), &QItemSelectionModel::selectionChanged, m_selectedPrepare,
            qOverload<>(&QTimer::start));
    // GStreamer's set-up costs some 10 MB and a new user's registry scan: a
    // window left alone does without them.
    m_firstIntent = new FirstIntent(*this, [this] { guarded([this] { warmUpDevice(); }); });
    connect(ListBox1->selectionModel(), &QItemSelectionModel::selectionChanged, m_firstIntent,
            &FirstIntent::happen);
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
    on(RestoreListItem, &QAction::triggered, &TForm1::RestoreListItemClick);
    on(RemoveRepeatsItem, &QAction::triggered, &TForm1::RemoveRepeatsItemClick);
    on(RemoveMissingItem, &QAction::triggered, &TForm1::RemoveMissingItemClick);
    connect(ReplayGainOffItem, &QAction::triggered, this,
            [this] { guarded([this] { ReplayGainItemClick(MediaDevice::ReplayGain::Off); }); });
    connect(ReplayGainTrackItem, &QAction::triggered, this,
            [this] { guarded([this] { ReplayGainItemClick(MediaDevice::ReplayGain::Track); }); });
    connect(ReplayGainAlbumItem, &QAction::triggered, this,
            [this] { guarded([this] { ReplayGainItemClick(MediaDevice::ReplayGain::Album); }); });
    // Ctrl+Z works from anywhere in the window; the menu item only shows it.
    auto *restoreKey = new QShortcut(QKeySequence::Undo, this);
    on(restoreKey, &QShortcut::activated, &TForm1::RestoreListItemClick);
    auto *playingKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_J), this);
    on(playingKey, &QShortcut::activated, &TForm1::jumpToPlayingRow);
    createTransportKeys();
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
    // The device says when it has news (a queued entry began or failed), so
    // that the window follows it at once, with no timer between ticks.
    MediaPlayer1->setNewsListener([this] {
        const ConversationGate::Deferral deferral(*m_conversations);
        guarded([this] { followDevice(); });
    });
    MediaPlayer1->setNextFileSource([this] { return queueNextEntry(); });
}

// Keys for the transport that none of the list's own keys (find as you type,
// Enter, Delete, Space) clashes with. The desktop's media keys stay with the
// session bus, which drives the window as these do.
void TForm1::createTransportKeys()
{
    const auto onKey = [this](QKeyCombination keys, auto handler) {
        auto *shortcut = new QShortcut(QKeySequence(keys), this);
        connect(shortcut, &QShortcut::activated, this, [this, handler] { guarded(handler); });
    };
    onKey(Qt::CTRL | Qt::Key_P, [this] { playPauseKey(); });
    onKey(Qt::CTRL | Qt::Key_Period, [this] { stopClick(); });
    onKey(Qt::CTRL | Qt::Key_Left, [this] { PrevClick(); });
    onKey(Qt::CTRL | Qt::Key_Right, [this] { nextClick(); });
    onKey(Qt::CTRL | Qt::Key_Up, [this] { volumeKey(1); });
    onKey(Qt::CTRL | Qt::Key_Down, [this] { volumeKey(-1); });
}

void TForm1::lockButton(QPushButton *button, bool locked)
{
    const QScopedValueRollback keeping(m_keepingFocus, true);
    button->setEnabled(!locked);
    // A disabled control cannot take the focus, so a window activated
    // meanwhile was left without one: the button takes it again.
    if (!locked && focusWidget() == button && isActiveWindow())
        button->setFocus(Qt::OtherFocusReason);
}

void TForm1::lockListButton(ListButton button, bool locked)
{
    lockButton(button == ListButton::Add ? BitBtn2 : BitBtn1, locked);
}

// A control that is disabled while it has the focus hands it on to the next
// one; a locked button keeps it instead (Tab still moves on from it).
bool TForm1::focusNextPrevChild(bool next)
{
    if (m_keepingFocus)
        return true;
    return QWidget::focusNextPrevChild(next);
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
                takeDroppedLater(droppedPaths(*drop->mimeData()));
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
    // A window manager activates a new window; without one it would have the
    // keyboard only under the pointer, and a screen reader would not hear it.
    activateWindow();
}

void TForm1::setApplicationTitle(const QString &title, bool announced)
{
    m_applicationTitle = title;
    setWindowTitle(title);
    // The toolkit does not tell a reader of a new title by itself. Told, a
    // reader may still not speak it (Orca 43 cannot read the name Qt 6.4 sends
    // with the change), so the title of a track that starts is also announced.
    if (QAccessible::isActive()) {
        QAccessibleEvent renamed(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&renamed);
    }
    if (m_announcement && announced)
        m_announcement->announce(title);
}

void TForm1::runFromOutside(const QString &kind, std::function<void()> command)
{
    m_firstIntent->happen();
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
    if (timer->isActive())
        return;
    timer->start();
    // Timer1 starts again after a seek or the end of playback, while Timer3
    // runs on. Each one-second timer settles on its own half-second mark, so
    // started apart they can wake the window twice a second; Timer3 starts
    // again with Timer1 and both tick in one wake-up.
    if (timer == Timer1 && Timer3->isActive())
        Timer3->start();
}

void TForm1::FormCreate()
{
    loadPlaylistThen({}, {});
    m_edits->resumeUndo();
    FileMask = QStringLiteral("*.mp3");
}

void TForm1::BitBtn5Click()
{
    if (!Form3)
        createFileTypeDialog();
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

bool TForm1::isFileHeld() const
{
    return m_edits->holdsFile();
}

void TForm1::fileReleased()
{
    m_imports->appendWaitingLater();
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
    takeDropped(droppedPaths(data));
}

// The drag source waits for the answer to its drop until the drop event
// returns; a box shown inside it would keep the drag, and the window system's
// events with it, open beneath the box. So the drop is answered at once and
// what it adds, and what is said about it, follows from the event loop.
void TForm1::takeDroppedLater(QList<QByteArray> items)
{
    QMetaObject::invokeMethod(
        this, [this, items = std::move(items)] { guarded([&] { takeDropped(items); }); },
        Qt::QueuedConnection);
}

void TForm1::takeDropped(const QList<QByteArray> &items)
{
    if (isListBusy() || items.isEmpty())
        return;
    if (allPlaylistFiles(items))
        ImportPlaylists(items);
    else
        m_imports->startItems(items, FileMask);
}

void TForm1::ImportPlaylists(const QList<QByteArray> &paths)
{
    if (isListBusy())
        return;
    m_imports->importPlaylists(paths);
}
