#pragma once

#include "mpris/busplayer.h"
#include "mpris/busstepplanner.h"
#include "mpris/mprisnames.h"
#include "playback/mediadevice.h"

#include <cstdint>
#include <functional>
#include <QDBusConnection>
#include <QObject>
#include <QVariantMap>

class CoverArtStore;
class QDBusObjectPath;
class QTimer;

// The player as an MPRIS2 media player on the session bus, so that the desktop's media
// keys, its sound applet and playerctl see and drive it. The two adaptors
// (MprisRootAdaptor, MprisPlayerAdaptor) forward here.
//
// Every command runs the player's own command (BusPlayer) through its runFromOutside(),
// so a command from the desktop behaves as the button or slider does, failures included;
// a seek goes to the device without the slider's wait for the end of a drag and its
// guard at the start of a track. It never runs inside an open message box (it waits,
// coalesced with the same command, until the box is closed), and the box for its failure
// opens after the call has been answered. Seek and SetPosition are answered at once and
// carried out together once the calls already delivered have been taken: the latest
// SetPosition wins and the Seeks after it add up, so a burst of them costs the device one
// seek, not one per call. Next and Previous are answered at once too, and a burst of
// them is carried out as its latest step. Properties are read from the player when asked;
// their changes are announced with org.freedesktop.DBus.Properties.PropertiesChanged once
// the player's event is handled. Without a bus, or with the name taken, nothing is
// registered and nothing is said.
class MprisService : public QObject {
    Q_OBJECT

public:
    // The track id while nothing is loaded.
    static inline const QString noTrack =
        QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");

    MprisService(BusPlayer &player, const QDBusConnection &bus, QObject *parent = nullptr);
    ~MprisService() override;

    // True once the object and a bus name are registered.
    bool isRegistered() const { return !m_busName.isEmpty(); }
    // MprisNames::serviceName, or that + ".instance<pid>" when another player holds it.
    const QString &busName() const { return m_busName; }

    // org.mpris.MediaPlayer2
    QString identity() const;
    void raise();
    void quit();

    // org.mpris.MediaPlayer2.Player commands. Offsets and positions are microseconds.
    void play();
    void pause();
    void playPause();
    void stop();
    void next();
    void previous();
    void seek(qint64 offset);
    void setPosition(const QDBusObjectPath &track, qint64 position);

    // org.mpris.MediaPlayer2.Player properties.
    QString playbackStatus() const;
    QString loopStatus() const;
    void setLoopStatus(const QString &status);
    bool shuffle() const;
    void setShuffle(bool on);
    QVariantMap metadata() const;
    double volume() const;
    void setVolume(double volume);
    qint64 position() const;
    bool canGoNext() const;
    bool canGoPrevious() const;
    bool canPlay() const;
    bool canPause() const;
    bool canSeek() const;

Q_SIGNALS:
    // The device was moved to `position` (microseconds) by a seek.
    void seeked(qint64 position);

private:
    using TrackStep = BusStepPlanner::TrackStep;

    void connectPlayer();
    // Runs a command other than a seek, after the seek taken before it.
    void runCommand(const QString &kind, std::function<void()> command);
    void takeTrackStep(TrackStep step);
    void flushTrackStep();
    void scheduleSeek();
    void flushSeek();
    void carryOutSeek(const BusStepPlanner::Seeks &seeks);
    void onTrackStarted();
    void coverStored(quint64 track, const QString &file);
    void scheduleAnnouncement();
    void announce();
    // The properties whose changes are announced (Position is not: it is read when asked).
    QVariantMap announcedProperties() const;
    QString trackId() const;
    int32_t trackLengthMs() const;
    int32_t positionMs() const;

    BusPlayer &m_player;
    QDBusConnection m_bus;
    QString m_busName;
    CoverArtStore *m_covers;
    QTimer *m_announcement;
    QVariantMap m_announced;
    quint64 m_trackNumber = 0;
    QByteArray m_trackPath;
    MediaDevice::TrackTags m_tags;
    QString m_artUrl;
    BusStepPlanner::Seeks m_seeks;
    bool m_seekScheduled = false;
    TrackStep m_trackStep = TrackStep::None;
    bool m_trackStepScheduled = false;
};
