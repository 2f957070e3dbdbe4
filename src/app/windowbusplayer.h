#pragma once

#include "mpris/busplayer.h"

class TForm1;

// The main window as the session bus sees it: each command runs the window's own
// handler (playClick, pauseClick, stopClick, nextClick, PrevClick, seekTo, BitBtn3Click,
// BitBtn4Click, a move of the volume slider TrackBar1), and what is read comes from its
// controls and its device.
class WindowBusPlayer : public BusPlayer {
    Q_OBJECT

public:
    explicit WindowBusPlayer(TForm1 &window, QObject *parent = nullptr);

    QString identity() const override;
    void runFromOutside(const QString &kind, std::function<void()> command) override;

    void raise() override;
    void quit() override;
    void play() override;
    void togglePause() override;
    void stop() override;
    void next() override;
    void previous() override;
    void seekTo(int32_t ms) override;
    void toggleRepeat() override;
    void toggleShuffle() override;
    void setVolume(int volume) override;

    Status playbackStatus() const override;
    bool repeats() const override;
    bool shuffles() const override;
    int volume() const override;
    int32_t fileCount() const override;
    int selectedRow() const override;
    bool isSeekable() const override;

    bool isOpen() const override;
    QByteArray trackPath() const override;
    MediaDevice::TrackTags trackTags() const override;
    int32_t trackLength() const override;
    int32_t position() const override;

private:
    TForm1 &m_window;
};
