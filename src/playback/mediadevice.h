#pragma once

#include <cstdint>
#include <functional>
#include <QByteArray>
#include <QString>

// The media device the window plays through. Times are milliseconds.
// Operations that fail raise EMCIDeviceError; commands given while nothing is
// open do nothing, and queries then answer 0.
class MediaDevice {
public:
    virtual ~MediaDevice() = default;

    // Names the file (an absolute path, as bytes) that the next open() opens.
    virtual void setFileName(const QByteArray &path) = 0;
    virtual QByteArray fileName() const = 0;
    // Closes whatever was open and opens the named file, stopped at its start
    // and at the opening volume; length and position are known when it
    // returns. Raises EMCIDeviceError.
    virtual void open() = 0;
    // A hint that the file may be opened soon (the entry Next would start):
    // the device may get it ready meanwhile, so that its open() is quick.
    // open() reads the file afresh all the same.
    virtual void prepare(const QByteArray & /*path*/) {}
    // A hint that the user may play soon: the device may set itself up in
    // the background, and then calls `ready` on the thread that owns it, from
    // its event loop, once prepare() can act (not at all when it sets
    // nothing up, or goes first). Playing works without it.
    using ReadyListener = std::function<void()>;
    virtual void prepareInBackground(ReadyListener /*ready*/) {}
    // Starts playing from the current position and returns at once. Raises
    // EMCIDeviceError. An output that cannot start is told later, by
    // takeStartFailure().
    virtual void play() = 0;
    // Toggles: pauses a playing device, resumes a paused one; a stopped device stays stopped.
    virtual void pause() = 0;
    // Stops playing; the media stays open and the position stays where it was.
    virtual void stop() = 0;
    // Current position; once the media has played to its end this equals trackLength().
    virtual int32_t position() = 0;
    // Moves the position and leaves the device stopped there; callers call play() to go on.
    virtual void setPosition(int32_t ms) = 0;
    // Length of the open media (only track 0 exists).
    virtual int32_t trackLength(int track = 0) = 0;
    // Non-zero while media is open; the volume reaches only an open device.
    virtual uint16_t deviceId() const = 0;
    // Volume 0 to 1000 on the open device; no effect while nothing is open.
    // The volume set last is also the opening volume of later opens.
    virtual void setVolume(int volume) = 0;
    // The volume (0 to 1000) the next open() plays its first sample at;
    // 1000 until set. Sent to the device whether it is open or not.
    virtual void setOpeningVolume(int volume) = 0;
    // How tracks are levelled by the ReplayGain of their tags: not at all, by
    // each track's own gain, or by its album's (the track's where it has no
    // album gain); a peak tag keeps the gain from driving samples past full
    // scale. Track until set.
    enum class ReplayGain { Off, Track, Album };
    virtual void setReplayGain(ReplayGain /*mode*/) {}
    virtual ReplayGain replayGain() const { return ReplayGain::Off; }
    // An error the stream hit while playing (the media then counts as ended),
    // returned once and forgotten; empty when there was none.
    virtual QString takeStreamError() = 0;
    // Why the sound output could not start after play() returned (with the
    // news listener's call), returned once; the device is stopped then, the
    // media open where it stood. Empty while it starts, plays or never failed.
    virtual QString takeStartFailure() { return {}; }
    // True when the stream error taken last came from the sound output (its
    // server went away, the card is gone) rather than from the media, so
    // that other media would fail alike; false again after the next open().
    virtual bool outputLost() const { return false; }

    // Names the file to play after the open media, with no gap between them:
    // asked, on the thread that owns the device, a short while before the
    // media ends; an empty answer queues nothing, and the media then ends as
    // it would without a source. Each open media asks at most once.
    using NextFileSource = std::function<QByteArray()>;
    virtual void setNextFileSource(NextFileSource source) = 0;
    // True once after the queued file began playing in place of the media
    // that ended: fileName() names it, and position and length are its own.
    virtual bool takeQueuedStart() = 0;
    // Why the queued file could not be played, once the media before it has
    // ended (position() equals trackLength()); returned once, empty when the
    // queued file played or none was queued.
    virtual QString takeQueuedFailure() = 0;
    // Called on the thread that owns the device, from its event loop (never
    // inside the device's own calls), when something happened that the
    // queries above may now answer differently: a queued file began or could
    // not be queued, the media ended or met an error. Nothing polls for it.
    using NewsListener = std::function<void()>;
    virtual void setNewsListener(NewsListener listener) = 0;

    // What the open media's audio stream says of itself; a field is empty
    // where it says nothing. `image` holds the bytes of an embedded picture,
    // `imageType` its media type ("image/jpeg", "image/png").
    struct TrackTags {
        QString title;
        QString artist;
        QString album;
        QByteArray image;
        QByteArray imageType;
    };
    virtual TrackTags tags() = 0;
};

// Sends the volume to the device, as the volume slider and every successful open do.
inline void SetVolume(MediaDevice &device, int volume)
{
    if (device.deviceId() != 0)
        device.setVolume(volume);
}
