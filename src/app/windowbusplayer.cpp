/*
 * Passes the window's signals on as the bus player's own and answers commands and queries straight
 * from the window. It keeps no playback state of its own, so what is read after a changed signal
 * is the window's current value. A command reports nothing back itself: its effect comes out
 * through the connections made in the constructor, as when toggling povt raises changed.
 */
#include "app/windowbusplayer.h"

#include "app/playlistview.h"
#include "app/tform1.h"
#include "playlist/playlistmodel.h"

#include <QCheckBox>
#include <QItemSelectionModel>

WindowBusPlayer::WindowBusPlayer(TForm1 &window, QObject *parent)
    : BusPlayer(parent), m_window(window)
{
    connect(&m_window, &TForm1::trackStarted, this, &BusPlayer::trackStarted);
    connect(&m_window, &TForm1::seeked, this, &BusPlayer::seeked);
    connect(&m_window, &TForm1::playbackChanged, this, &BusPlayer::changed);
    connect(m_window.TrackBar1, &QSlider::valueChanged, this, &BusPlayer::changed);
    // The length shown grows into the slider's range as the device learns it.
    connect(m_window.TrackBar2, &QSlider::rangeChanged, this, &BusPlayer::changed);
    connect(m_window.povt, &QCheckBox::toggled, this, &BusPlayer::changed);
    connect(m_window.rand, &QCheckBox::toggled, this, &BusPlayer::changed);
    // What next and previous would start depends on the selected row, so a new selection counts as
    // a change. A view gets a new selection model with setModel, so the list must have its model
    // before this object is made.
    connect(m_window.ListBox1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &BusPlayer::changed);
    const PlaylistModel *model = &m_window.playlistModel();
    connect(model, &QAbstractItemModel::rowsInserted, this, &BusPlayer::changed);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &BusPlayer::changed);
    connect(model, &QAbstractItemModel::modelReset, this, &BusPlayer::changed);
}

QString WindowBusPlayer::identity() const
{
    return TForm1::productTitle;
}

void WindowBusPlayer::runFromOutside(const QString &kind, std::function<void()> command)
{
    m_window.runFromOutside(kind, std::move(command));
}

void WindowBusPlayer::raise()
{
    // Only the minimized bit is cleared, so a maximized window comes back maximized.
    m_window.setWindowState(m_window.windowState() & ~Qt::WindowMinimized);
    m_window.show();
    m_window.raise();
    m_window.activateWindow();
}

void WindowBusPlayer::quit()
{
    m_window.close();
}

void WindowBusPlayer::play()
{
    m_window.playClick();
}

void WindowBusPlayer::togglePause()
{
    m_window.pauseClick();
}

void WindowBusPlayer::stop()
{
    m_window.stopClick();
}

void WindowBusPlayer::next()
{
    m_window.nextClick();
}

void WindowBusPlayer::previous()
{
    m_window.PrevClick();
}

void WindowBusPlayer::seekTo(int32_t ms)
{
    m_window.seekTo(ms);
}

void WindowBusPlayer::toggleRepeat()
{
    m_window.BitBtn3Click();
}

void WindowBusPlayer::toggleShuffle()
{
    m_window.BitBtn4Click();
}

void WindowBusPlayer::setVolume(int volume)
{
    // The slider clamps the value to its range and emits valueChanged only when it differs, so
    // setting the present volume raises no changed.
    m_window.TrackBar1->setValue(volume);
}

BusPlayer::Status WindowBusPlayer::playbackStatus() const
{
    switch (m_window.playbackStatus()) {
    case TForm1::PlaybackStatus::Playing:
        return Status::Playing;
    case TForm1::PlaybackStatus::Paused:
        return Status::Paused;
    case TForm1::PlaybackStatus::Stopped:
        break;
    }
    return Status::Stopped;
}

bool WindowBusPlayer::repeats() const
{
    return m_window.povt->isChecked();
}

bool WindowBusPlayer::shuffles() const
{
    return m_window.rand->isChecked();
}

int WindowBusPlayer::volume() const
{
    return m_window.TrackBar1->value();
}

int32_t WindowBusPlayer::fileCount() const
{
    return m_window.fileCount();
}

int WindowBusPlayer::selectedRow() const
{
    return m_window.selectedRow();
}

bool WindowBusPlayer::isSeekable() const
{
    return m_window.TrackBar2->isEnabled();
}

bool WindowBusPlayer::isOpen() const
{
    // An id other than 0 does not mean that the entry plays: a paused one has one too.
    return m_window.MediaPlayer1->deviceId() != 0;
}

QByteArray WindowBusPlayer::trackPath() const
{
    return m_window.MediaPlayer1->fileName();
}

MediaDevice::TrackTags WindowBusPlayer::trackTags() const
{
    return m_window.MediaPlayer1->tags();
}

int32_t WindowBusPlayer::trackLength() const
{
    return m_window.MediaPlayer1->trackLength();
}

int32_t WindowBusPlayer::position() const
{
    // Asked of the device and not of TrackBar2, which follows it at timer ticks and holds the
    // user's target while a seek is pending.
    return m_window.MediaPlayer1->position();
}
