#include "app/tform1.h"

#include "app/artwork.h"
#include "app/importsession.h"
#include "app/listfindkeys.h"
#include "app/missingrowswatcher.h"
#include "app/playlistedits.h"
#include "app/playlistview.h"
#include "app/slider.h"
#include "app/statusannouncement.h"
#include "playlist/playlistmodel.h"
#include "timefmt/formatminsec.h"

#include <algorithm>
#include <QActionGroup>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QTimer>
#include <utility>

// Building the window's controls, and keeping its labels in their boxes.

namespace {

const QColor skyBlue(166, 202, 240);
const QString creditLine = QStringLiteral("[Команда Ostrel, 2026]");

// Liberation Sans has the widths the boxes were drawn for (and Cyrillic).
QFont pixelFont(int pixels, bool bold = false)
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// The boxes the labels were drawn with.
constexpr QRect lengthBox(365, 79, 37, 13);
constexpr QRect elapsedBox(326, 79, 40, 13);
constexpr QRect countBox(8, 456, 169, 13);

int textWidth(const QLabel &label)
{
    return label.fontMetrics().horizontalAdvance(label.text());
}

template <typename Widget> Widget *place(QWidget *parent, const char *name, QRect geometry)
{
    auto *widget = new Widget(parent);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(geometry);
    return widget;
}

QTimer *makeTimer(QObject *parent, const char *name, int interval)
{
    auto *timer = new QTimer(parent);
    timer->setObjectName(QString::fromLatin1(name));
    timer->setInterval(interval);
    return timer;
}

} // namespace

void TForm1::createControls()
{
    setFixedSize(402, 494);
    setFont(pixelFont(11));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, skyBlue);
    setPalette(palette);
    setAutoFillBackground(true);

    Label4 = place<QLabel>(this, "Label4", countBox);
    Label4->setText(QStringLiteral("Завантажено файлів : "));

    BitBtn2 = place<QPushButton>(this, "BitBtn2", {339, 447, 27, 25});
    BitBtn2->setText(QStringLiteral("+"));

    m_model = new PlaylistModel(this);
    m_edits = new PlaylistEdits(*this, m_playlist, *m_conversations);
    createListBox();
    createStatusBar();
    new ListFindKeys(
        *ListBox1, m_model->rowFinder(), *StatusBar1,
        [this](const QString &text, bool spoken) { showStatus(text, 0, spoken); },
        [this](const QString &text) { m_announcement->announce(text); }, this);
    createTransportControls();
    // A reader hears a slider's new value in words (it would say a bare number).
    for (Slider *slider : {TrackBar1, TrackBar2})
        connect(slider, &Slider::valueTextChanged, m_announcement, &StatusAnnouncement::announce);

    BitBtn1 = place<QPushButton>(this, "BitBtn1", {368, 447, 26, 25});
    BitBtn1->setText(QStringLiteral("-"));
    for (QPushButton *button : {BitBtn2, BitBtn1}) {
        button->setFont(pixelFont(19, true));
        QPalette buttonPalette = button->palette();
        buttonPalette.setColor(QPalette::ButtonText, QColor(0, 0, 255));
        button->setPalette(buttonPalette);
    }

    Label1 = place<QLabel>(this, "Label1", lengthBox);
    Label2 = place<QLabel>(this, "Label2", elapsedBox);
    setLengthText(noTime);
    setElapsedText(noTime + QStringLiteral(" / "));

    Timer3 = makeTimer(this, "Timer3", 1000);

    BitBtn5 = place<QPushButton>(this, "BitBtn5", {310, 447, 27, 25});
    BitBtn5->setFont(pixelFont(19, true));

    setButtonImages();
    nameControls();
    m_imports = new ImportSession(*this, m_playlist, *m_conversations);

    watchInput();
}

// The list of entries, its missing-file watcher and its context menu.
void TForm1::createListBox()
{
    ListBox1 = new PlaylistView(PlaylistModel::rowHeight, this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setGeometry(8, 111, 385, 329);
    ListBox1->setModel(m_model);
    new MissingRowsWatcher(
        *ListBox1, *m_model, [this](int row) { return m_playlist.readEntry(row); }, this);
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListBox1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    createPopupMenu();
    ListBox1->setFrameShape(QFrame::Box);
    ListBox1->setFrameShadow(QFrame::Plain);
    ListBox1->setFont(pixelFont(11));
    ListBox1->setToolTipDuration(0);
    QPalette listPalette = ListBox1->palette();
    listPalette.setColor(QPalette::Base, skyBlue);
    ListBox1->setPalette(listPalette);
}

void TForm1::createStatusBar()
{
    StatusBar1 = place<QStatusBar>(this, "StatusBar1", {0, 475, 402, 19});
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->setAutoFillBackground(true);
    auto *titlePanel = new QLabel(QStringLiteral("[Ostrel Player 2.0]"), StatusBar1);
    titlePanel->setObjectName(QStringLiteral("StatusPanel0"));
    titlePanel->setFixedWidth(201);
    auto *creditPanel = new QLabel(creditLine, StatusBar1);
    creditPanel->setObjectName(QStringLiteral("StatusPanel1"));
    creditPanel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The second panel takes what the bar has left, so that it ends inside the
    // window. Neither panel is permanent: a message takes the whole bar for its
    // time, then both come back.
    StatusBar1->addWidget(titlePanel);
    StatusBar1->addWidget(creditPanel, 1);
    m_announcement = new StatusAnnouncement(StatusBar1);
    connect(StatusBar1, &QStatusBar::messageChanged, this, [this](const QString &message) {
        if (message.isEmpty())
            StatusBar1->setToolTip(QString());
    });
}

void TForm1::showStatus(const QString &text, int shownMs, bool spoken)
{
    // The bar draws its message inside margins of a few pixels on either side.
    const int room = StatusBar1->width() - 16;
    const QFontMetrics metrics = StatusBar1->fontMetrics();
    const bool fits = metrics.horizontalAdvance(text) <= room;
    StatusBar1->showMessage(fits ? text : metrics.elidedText(text, Qt::ElideMiddle, room), shownMs);
    StatusBar1->setToolTip(fits ? QString() : text);
    if (spoken)
        m_announcement->announce(text);
}

// The volume and position sliders, the transport buttons and the repeat and
// shuffle boxes, with the timers that drive them.
void TForm1::createTransportControls()
{
    TrackBar1 = place<Slider>(this, "TrackBar1", {287, 7, 112, 34});
    // One notch of the wheel, and one arrow key, is a step one can hear; a
    // notch of 3 took 333 of them, and an arrow 1 of 1000.
    TrackBar1->setWheelStep(50);
    TrackBar1->setRange(0, 1000);
    TrackBar1->setValue(500);
    TrackBar1->setSingleStep(50);
    TrackBar1->setPageStep(250);
    TrackBar1->setReaderUnit(10);
    TrackBar1->setValueText(
        [](int value, int) { return QStringLiteral("гучність %1 %").arg(value / 10); });
    TrackBar1->setTickInterval(100);
    TrackBar1->setTickPosition(QSlider::TicksBothSides);

    Timer1 = makeTimer(this, "Timer1", 1000);

    play = place<QPushButton>(this, "play", {62, 7, 49, 33});
    pause = place<QPushButton>(this, "pause", {115, 7, 52, 33});
    stop = place<QPushButton>(this, "stop", {171, 7, 53, 33});
    Prev = place<QPushButton>(this, "Prev", {8, 9, 50, 29});
    Prev->setText(QStringLiteral("  "));
    next = place<QPushButton>(this, "next", {228, 9, 53, 29});
    next->setLayoutDirection(Qt::RightToLeft); // image right of the caption

    TrackBar2 = place<Slider>(this, "TrackBar2", {1, 43, 399, 23});
    // A click on the groove, an arrow key (5 s) and a page key (30 s) seek
    // through the path a drag takes; a step of a millisecond never would.
    TrackBar2->setJumpToClick(true);
    TrackBar2->setRange(0, 0);
    TrackBar2->setSingleStep(5000);
    TrackBar2->setPageStep(30000);
    TrackBar2->setReaderUnit(1000);
    TrackBar2->setValueText([](int value, int maximum) {
        return FormatMinSec(value) + QStringLiteral(" з ") + FormatMinSec(maximum);
    });
    TrackBar2->setTickPosition(QSlider::NoTicks);
    TrackBar2->setEnabled(false);

    Timer2 = makeTimer(this, "Timer2", 1000);

    povt = place<QCheckBox>(this, "povt", {8, 80, 17, 17});
    povt->setChecked(true);
    BitBtn3 = place<QPushButton>(this, "BitBtn3", {30, 73, 39, 32});
    rand = place<QCheckBox>(this, "rand", {80, 80, 17, 17});
    BitBtn4 = place<QPushButton>(this, "BitBtn4", {103, 73, 41, 32});
}

// The window sees the keys and drops that reach its buttons and its list.
void TForm1::watchInput()
{
    for (QPushButton *button : findChildren<QPushButton *>())
        button->installEventFilter(this);
    ListBox1->installEventFilter(this);
    ListBox1->setAcceptDrops(true);
    ListBox1->viewport()->setAcceptDrops(true);
    ListBox1->viewport()->installEventFilter(this);
}

void TForm1::createPopupMenu()
{
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    AddPlaylistItem = PopupMenu1->addAction(QStringLiteral("Додати плейліст…"));
    AddPlaylistItem->setObjectName(QStringLiteral("AddPlaylistItem"));
    SavePlaylistItem = PopupMenu1->addAction(QStringLiteral("Зберегти як плейліст…"));
    SavePlaylistItem->setObjectName(QStringLiteral("SavePlaylistItem"));
    FindMovedItem = PopupMenu1->addAction(QStringLiteral("Знайти переміщені файли…"));
    FindMovedItem->setObjectName(QStringLiteral("FindMovedItem"));
    // The sound's choice, set apart between the list file's items and the
    // list's own edits, which the tidy-ups end.
    PopupMenu1->addSeparator();
    createReplayGainMenu();
    PopupMenu1->addSeparator();
    RestoreListItem = PopupMenu1->addAction(QStringLiteral("Повернути список"));
    RestoreListItem->setObjectName(QStringLiteral("RestoreListItem"));
    RestoreListItem->setShortcut(QKeySequence::Undo);
    RestoreListItem->setEnabled(false);
    RemoveRepeatsItem = PopupMenu1->addAction(QStringLiteral("Прибрати повтори"));
    RemoveRepeatsItem->setObjectName(QStringLiteral("RemoveRepeatsItem"));
    RemoveRepeatsItem->setEnabled(false);
    RemoveMissingItem = PopupMenu1->addAction(QStringLiteral("Прибрати відсутні файли"));
    RemoveMissingItem->setObjectName(QStringLiteral("RemoveMissingItem"));
    RemoveMissingItem->setEnabled(false);
    ListBox1->setContextMenuPolicy(Qt::CustomContextMenu);
}

// One of three, checked as the device levels tracks now.
void TForm1::createReplayGainMenu()
{
    ReplayGainMenu = PopupMenu1->addMenu(QStringLiteral("Вирівнювання гучності"));
    ReplayGainMenu->setObjectName(QStringLiteral("ReplayGainMenu"));
    ReplayGainMenu->setAccessibleName(QStringLiteral("Вирівнювання гучності"));
    auto *choices = new QActionGroup(ReplayGainMenu);
    choices->setExclusive(true);
    const auto add = [&](const QString &text, const char *name) {
        QAction *item = ReplayGainMenu->addAction(text);
        item->setObjectName(QString::fromLatin1(name));
        item->setCheckable(true);
        item->setToolTip(text);
        choices->addAction(item);
        return item;
    };
    ReplayGainOffItem = add(QStringLiteral("Вимкнено"), "ReplayGainOffItem");
    ReplayGainTrackItem = add(QStringLiteral("За треком"), "ReplayGainTrackItem");
    ReplayGainAlbumItem = add(QStringLiteral("За альбомом"), "ReplayGainAlbumItem");
    showReplayGain();
}

void TForm1::showReplayGain()
{
    const MediaDevice::ReplayGain mode = MediaPlayer1->replayGain();
    ReplayGainOffItem->setChecked(mode == MediaDevice::ReplayGain::Off);
    ReplayGainTrackItem->setChecked(mode == MediaDevice::ReplayGain::Track);
    ReplayGainAlbumItem->setChecked(mode == MediaDevice::ReplayGain::Album);
}

void TForm1::setButtonImages()
{
    const auto setImage = [](QPushButton *button, const QPixmap &image) {
        button->setIcon(image);
        button->setIconSize(image.size());
    };
    setImage(play, Artwork::play());
    setImage(pause, Artwork::pause());
    setImage(stop, Artwork::stop());
    setImage(Prev, Artwork::previous());
    setImage(next, Artwork::next());
    setImage(BitBtn3, Artwork::repeat());
    setImage(BitBtn4, Artwork::shuffle());
    setImage(BitBtn5, Artwork::fileType());
}

// What a screen reader says for each control, and, for a control that shows
// only a picture or a sign, the tooltip with the same words.
void TForm1::nameControls()
{
    const std::pair<QWidget *, const char *> names[] = {{play, "Відтворити"},
                                                        {pause, "Пауза"},
                                                        {stop, "Стоп"},
                                                        {Prev, "Попередній"},
                                                        {next, "Наступний"},
                                                        {povt, "Повтор"},
                                                        {BitBtn3, "Повтор"},
                                                        {rand, "Випадковий порядок"},
                                                        {BitBtn4, "Випадковий порядок"},
                                                        {BitBtn5, "Тип файлів"},
                                                        {BitBtn2, "Додати теку"},
                                                        {BitBtn1, "Очистити список"}};
    for (const auto &[control, name] : names) {
        control->setAccessibleName(QString::fromUtf8(name));
        control->setToolTip(QString::fromUtf8(name));
    }
    // The transport's keys: in the tooltip after the name, and as the
    // description a reader says after it.
    const std::pair<QWidget *, const char *> keys[] = {
        {play, "Ctrl+P"}, {pause, "Ctrl+P"}, {stop, "Ctrl+."}, {Prev, "Ctrl+←"}, {next, "Ctrl+→"}};
    for (const auto &[control, key] : keys) {
        const QString keyText = QString::fromUtf8(key);
        control->setAccessibleDescription(keyText);
        control->setToolTip(QStringLiteral("%1 (%2)").arg(control->toolTip(), keyText));
    }
    TrackBar1->setAccessibleName(QStringLiteral("Гучність"));
    // Its description holds its value in words; the keys are in its tooltip.
    TrackBar1->setToolTip(QStringLiteral("Гучність (Ctrl+↑, Ctrl+↓)"));
    TrackBar2->setAccessibleName(QStringLiteral("Позиція"));
    ListBox1->setAccessibleName(QStringLiteral("Плейліст"));
}

void TForm1::setTabOrder()
{
    const QList<QWidget *> order{BitBtn2, ListBox1, TrackBar1, play,      pause,
                                 stop,    Prev,     next,      TrackBar2, povt,
                                 rand,    BitBtn3,  BitBtn4,   BitBtn1,   BitBtn5};
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    BitBtn2->setFocus(Qt::TabFocusReason);
}

// Each label keeps the box it was drawn with while its text fits. A longer time
// pushes the pair leftwards from the window's right edge; a longer count grows
// rightwards into the free space before the buttons.
void TForm1::setLengthText(const QString &text)
{
    Label1->setText(text);
    placeTimeLabels();
}

void TForm1::setElapsedText(const QString &text)
{
    Label2->setText(text);
    placeTimeLabels();
}

void TForm1::placeTimeLabels()
{
    const int lengthWidth = std::max(lengthBox.width(), textWidth(*Label1));
    Label1->setGeometry(lengthBox.right() + 1 - lengthWidth, lengthBox.top(), lengthWidth,
                        lengthBox.height());
    // The two boxes share a pixel column; the elapsed text keeps off it.
    const int elapsedWidth = std::max(elapsedBox.width(), textWidth(*Label2) + 1);
    const int elapsedRight = std::min(elapsedBox.right() + 1, Label1->x() + 1);
    Label2->setGeometry(elapsedRight - elapsedWidth, elapsedBox.top(), elapsedWidth,
                        elapsedBox.height());
}

void TForm1::setCountText(const QString &text)
{
    Label4->setText(text);
    const int room = BitBtn5->x() - countBox.left();
    Label4->setFixedWidth(std::clamp(textWidth(*Label4), countBox.width(), room));
}
