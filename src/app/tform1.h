#pragma once

#include "app/playlistwindow.h"
#include "app/slider.h"
#include "core/apperror.h"
#include "playback/emptyplayrun.h"
#include "playback/mediadevice.h"
#include "playback/shuffledraw.h"
#include "playlist/playlistfile.h"

#include <chrono>
#include <functional>
#include <memory>
#include <new>
#include <QWidget>

class ConversationGate;
class FirstIntent;
class ImportSession;
class PlaylistModel;
class PlaylistEdits;
class PlaylistView;
class TForm3;
class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QMimeData;
class QPushButton;
class QStatusBar;
class QTimer;
class StatusAnnouncement;
class UserDialogs;

// The main window: the playlist, the transport buttons, the two sliders and
// the time labels. Every handler runs through guarded(), which turns a failure
// into the default error report and lets the program go on.
class TForm1 : public QWidget, public PlaylistWindow {
    Q_OBJECT

public:
    static inline const QString productTitle = QStringLiteral("Ostrel Player 2.0");

    // What the window has the device doing.
    enum class PlaybackStatus { Stopped, Paused, Playing };

    // `homeDir` is where the playlist file lives; the window owns `device`.
    TForm1(std::unique_ptr<MediaDevice> device, UserDialogs &dialogs, const QByteArray &homeDir,
           QWidget *parent = nullptr);
    // Stops the background work (a deletion being written, an import, a
    // search for moved files) and waits for it at most closingBound.
    ~TForm1() override;
    static constexpr std::chrono::milliseconds closingBound{2000};

    QWidget &widget() override { return *this; }
    const QString &applicationTitle() const override { return m_applicationTitle; }
    const QByteArray &homeDir() const override { return HomeDir; }
    int32_t fileCount() const override { return FileCount; }
    bool isPaused() const { return Paused; }
    // Stopped until an entry starts, after a stop and while nothing is open; otherwise
    // Paused or Playing as the pause button left it.
    PlaybackStatus playbackStatus() const;
    const QString &fileMask() const { return FileMask; }
    void setFileMask(const QString &mask) { FileMask = mask; }
    PlaylistModel &playlistModel() const { return *m_model; }
    int selectedRow() const override;
    void selectRow(int row) override;

    // Handlers, named after the control and the event they serve.
    void FormCreate();
    void LoadPlaylist() override;
    void BitBtn1Click();
    void ListBox1KeyDown(int key);
    void ListBox1KeyPress(QChar key);
    void ListBox1DblClick();
    // Ctrl+J: the row that plays (the bold one) is selected, shown and given the focus.
    void jumpToPlayingRow();
    // Ctrl+P: pauses what plays, otherwise works as the play button.
    void playPauseKey();
    // Ctrl+Up, Ctrl+Down: the volume a step (as an arrow key on the slider) up or down.
    void volumeKey(int steps);
    void playClick();
    void pauseClick();
    void stopClick();
    void PrevClick();
    void nextClick();
    void BitBtn3Click();
    void BitBtn4Click();
    void TrackBar1Change();
    void TrackBar2Change();
    void Timer1Timer();
    void Timer2Timer();
    void Timer3Timer();
    void PlayTarget();
    // The entry the device queued after the playing one has begun: the
    // window follows it as it follows an entry PlayTarget started.
    void nextTrackBegan();
    // Moves the device to `ms` at once and plays on from there, as the deferred
    // seek of the position slider ends; the slider follows. For explicit seeks
    // from outside the window, which have no drag to wait for.
    void seekTo(int32_t ms);
    void BitBtn2Click();
    void BitBtn5Click();
    QByteArray BrowseForFolder(const QString &prompt) override;
    void AddFolderToPlaylist(const QByteArray &folder);
    // True while a folder import runs.
    bool isImporting() const;
    // Whether the list takes a drop of `data`: local files or folders, no import running.
    bool ListBox1DragOver(const QMimeData &data) const;
    // Appends what was dropped, as the "+" import does: dropped folders are walked for
    // FileMask, dropped files that match it or whose type the player plays are taken as
    // they are, in the order dropped, and the others are named in a report.
    // A drop of playlist files only appends their entries instead (see ImportPlaylists).
    void ListBox1DragDrop(const QMimeData &data);
    // The list's context menu at `pos` (in the list's viewport).
    void ListBox1ContextPopup(const QPoint &pos);
    // "Додати плейліст…": a .m3u, .m3u8 or .pls file picked, its entries appended.
    void AddPlaylistItemClick();
    // "Зберегти як плейліст…": every entry written to a picked .m3u8 file.
    void SavePlaylistItemClick();
    // "Знайти переміщені файли…": the entries whose files are gone are looked for
    // under a picked folder, and their paths replaced once the user agrees.
    void FindMovedItemClick();
    // "Повернути список" (or Ctrl+Z): the list the last clear emptied comes back, once.
    void RestoreListItemClick();
    void RemoveRepeatsItemClick();
    void RemoveMissingItemClick();
    // "Вирівнювання гучності": how the device levels tracks by their
    // ReplayGain, for as long as the program runs (nothing keeps it).
    void ReplayGainItemClick(MediaDevice::ReplayGain mode);
    // Appends the entries of the playlists of other programs at `paths`, one file
    // after another, and says for each what was added and what was skipped. A
    // file that cannot be read is reported and nothing of it is appended.
    void ImportPlaylists(const QList<QByteArray> &paths);

    // Runs a command that comes from outside the window (the session bus) through
    // guarded(): at once when no box is open, otherwise once the boxes are done,
    // coalesced with a waiting command of the same `kind`. What it has to say is
    // shown after it returns, never inside it.
    void runFromOutside(const QString &kind, std::function<void()> command);

    void setShuffleDraw(ShuffleDraw draw) { m_shuffle = std::move(draw); }

    // For the import and the list edits, which work on this window's list
    // (PlaylistWindow says what each does).
    bool reloadChangedPlaylist() override;
    void loadPlaylistThen(const QList<PlaylistFile::Lookup> &lookups,
                          std::function<void(const QList<qsizetype> &found)> shown) override;
    void appendRows(const QList<QByteArray> &names) override;
    void linesAppended(const FileSignature &before) override;
    void setCountLabel() override;
    void showMessage(const QString &text, const QString &details = {}) override;
    void showStatus(const QString &text, int shownMs, bool spoken = true) override;
    void showRewrittenRows(NameList names) override;
    // LoadPlaylist, finding the line of each of `lookups` on the way (-1 where
    // one is not there), in their order.
    QList<qsizetype> loadPlaylistFinding(const QList<PlaylistFile::Lookup> &lookups);
    void clearRows() override;
    bool isListBusy() const override;
    bool isFileHeld() const override;
    void fileReleased() override;
    void rememberSelectedEntry() override;
    RowsInPlay rowsInPlay() const override;
    void setRowsInPlay(RowsInPlay rows) override;
    void tidyCountsChanged() override;
    void lockListButton(ListButton button, bool locked) override;
    std::optional<QByteArray> fileInPlay() const override;
    // "+" or "-" is disabled while the list is busy. One that has the keyboard
    // keeps it, disabled, until the user moves on: handed on to the list, the
    // focus would select a row there, and the user would have to come back.
    void lockButton(QPushButton *button, bool locked);

Q_SIGNALS:
    // An entry started, playback paused, resumed or stopped, or a seek was carried out.
    void playbackChanged();
    // An entry started playing; MediaPlayer1's file name is its path.
    void trackStarted();
    // The deferred seek moved the device to the position slider's place.
    void seeked();

public:
    // Controls, in the window's declaration order.
    QLabel *Label4;
    QPushButton *BitBtn2;
    PlaylistView *ListBox1;
    std::unique_ptr<MediaDevice> MediaPlayer1;
    QStatusBar *StatusBar1;
    Slider *TrackBar1;
    QTimer *Timer1;
    QPushButton *play;
    QPushButton *pause;
    QPushButton *stop;
    QPushButton *Prev;
    QPushButton *next;
    Slider *TrackBar2;
    QTimer *Timer2;
    QCheckBox *povt;
    QCheckBox *rand;
    QPushButton *BitBtn3;
    QPushButton *BitBtn4;
    QPushButton *BitBtn1;
    QLabel *Label1;
    QLabel *Label2;
    QTimer *Timer3;
    QPushButton *BitBtn5;
    TForm3 *Form3 = nullptr; // made when first opened
    QMenu *PopupMenu1;
    QAction *AddPlaylistItem;
    QAction *SavePlaylistItem;
    QAction *FindMovedItem;
    QAction *RestoreListItem;
    QAction *RemoveRepeatsItem;
    QAction *RemoveMissingItem;
    QMenu *ReplayGainMenu;
    QAction *ReplayGainOffItem;
    QAction *ReplayGainTrackItem;
    QAction *ReplayGainAlbumItem;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void showEvent(QShowEvent *event) override;

private:
    void createFileTypeDialog();
    // The time labels before anything plays, and after a stop.
    static inline const QString noTime = QStringLiteral("00:00");

    void createControls();
    void createListBox();
    void createStatusBar();
    void createTransportControls();
    void createTransportKeys();
    void watchInput();
    void setButtonImages();
    void nameControls();
    void connectHandlers();
    void setTabOrder();
    // `announced`: the title is also told to a screen reader.
    void setApplicationTitle(const QString &title, bool announced = true);
    qsizetype loadPlaylistFinding(const PlaylistFile::Lookup &lookup);
    void forgetRows();
    void setLengthText(const QString &text);
    void setElapsedText(const QString &text);
    void placeTimeLabels();
    void setCountText(const QString &text);
    void ShowTrackLength();
    void startTimer(QTimer *timer);
    void cancelPendingSeek();
    void moveDevice(int32_t ms);
    void finishTrack();
    void stopAfterLostOutput(const QString &error);
    void showRows(NameList names);
    QByteArray queueNextEntry();
    bool followDevice();
    bool stopAfterFailedStart();
    bool stopAfterFailedQueuedEntry();
    void stopAfterEmptyRun();
    void endPlayback();
    int32_t shuffledTarget(int32_t targetLine);
    void showStartedTrack();
    void prepareNeighbours();
    void prepareSelectedEntry();
    void warmUpDevice();
    void showOpenFailure(const QString &reason);
    void recoverSelectionAfterFailure();
    void createPopupMenu();
    void createReplayGainMenu();
    // The ReplayGain item the device follows, checked.
    void showReplayGain();
    void takeDroppedLater(QList<QByteArray> items);
    void takeDropped(const QList<QByteArray> &items);

    ConversationGate *m_conversations;
    bool m_keepingFocus = false;
    StatusAnnouncement *m_announcement = nullptr;
    PlaylistModel *m_model;
    ImportSession *m_imports;
    PlaylistEdits *m_edits;
    PlaylistFile m_playlist;
    // The selected row and the path on its line, read while the file matched
    // the list; the row is -1 when the path is not known.
    int m_rememberedRow = -1;
    QByteArray m_rememberedPath;
    ShuffleDraw m_shuffle;
    QString m_applicationTitle;
    bool m_placed = false;
    bool m_followingDevice = false;
    int32_t m_shownLength = 0;
    bool m_stopped = true;
    // Entries started so far.
    quint64 m_trackStarts = 0;
    // Runs prepareSelectedEntry once the selection has rested a moment.
    QTimer *m_selectedPrepare = nullptr;
    // Has the device set itself up at the first sign that the user may play.
    FirstIntent *m_firstIntent = nullptr;
    // Opens that failed so far, a queued entry's included.
    quint64 m_openFailures = 0;
    // Tracks in a row that ended as soon as they began, each followed on its own.
    EmptyPlayRun m_emptyRun;
    // Set while the end of a track starts the next one.
    bool m_continuing = false;
    // TargetLine of the entry last named to the device to follow the playing
    // one; 0 when none was, or when its row is no longer known.
    int32_t m_queuedTarget = 0;

    QByteArray HomeDir;
    bool Paused = false;
    int32_t TargetLine = 0;
    QString FileMask;
    int32_t FileCount = 0;
};
