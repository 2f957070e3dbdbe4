#pragma once

#include "playback/mediadevice.h"

#include <cstdint>
#include <functional>
#include <QByteArray>
#include <QObject>
#include <QString>

// What the session bus drives and reads of the player. The window implements it;
// MprisService knows nothing else of it.
class BusPlayer : public QObject {
    Q_OBJECT

public:
    enum class Status { Stopped, Paused, Playing };

    using QObject::QObject;
    ~BusPlayer() override = default;

    // The player's name as the desktop shows it.
    virtual QString identity() const = 0;
    // Runs `command` now when the player is free for it, otherwise once it is, coalesced
    // with a waiting command of the same `kind`; a failure is reported by the player.
    virtual void runFromOutside(const QString &kind, std::function<void()> command) = 0;

    // The commands, each as the window's own control does it.
    virtual void raise() = 0;
    virtual void quit() = 0;
    // Starts the selected entry, or restarts it when it plays.
    virtual void play() = 0;
    // Pauses a playing entry, resumes a paused one.
    virtual void togglePause() = 0;
    virtual void stop() = 0;
    virtual void next() = 0;
    virtual void previous() = 0;
    // Moves the open entry to `ms` at once and plays on from there.
    virtual void seekTo(int32_t ms) = 0;
    virtual void toggleRepeat() = 0;
    virtual void toggleShuffle() = 0;
    // 0 .. 1000.
    virtual void setVolume(int volume) = 0;

    // What is shown.
    virtual Status playbackStatus() const = 0;
    virtual bool repeats() const = 0;
    virtual bool shuffles() const = 0;
    virtual int volume() const = 0;
    virtual int32_t fileCount() const = 0;
    // Row index of the selection, or -1.
    virtual int selectedRow() const = 0;
    // Whether the position slider takes a seek now.
    virtual bool isSeekable() const = 0;

    // The device: whether it has an entry open, and that entry's path, tags, length
    // and position (milliseconds). Length and position throw when the device cannot say.
    virtual bool isOpen() const = 0;
    virtual QByteArray trackPath() const = 0;
    virtual MediaDevice::TrackTags trackTags() const = 0;
    virtual int32_t trackLength() const = 0;
    virtual int32_t position() const = 0;

Q_SIGNALS:
    // An entry started playing; trackPath() and trackTags() describe it.
    void trackStarted();
    // A seek was carried out.
    void seeked();
    // Something read above may have changed.
    void changed();
};
