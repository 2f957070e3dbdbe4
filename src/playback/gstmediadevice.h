#pragma once

#include "playback/mediadevice.h"

#include <memory>

// The media device on a GStreamer playbin. Everything runs on the caller's
// thread: the pipeline's bus is read from inside the device's own calls, so
// no event loop is needed. Sound goes to the given sink; video is discarded.
class GstMediaDevice : public MediaDevice {
public:
    // audioSinkDescription is a gst-launch style description of the audio sink
    // ("fakesink sync=true" in tests); empty means autoaudiosink. GStreamer is
    // set up at the first open(), which raises EMCIDeviceError when it or the
    // sink cannot be; creating the device costs nothing at start-up.
    explicit GstMediaDevice(const QByteArray &audioSinkDescription = {});
    ~GstMediaDevice() override;
    GstMediaDevice(const GstMediaDevice &) = delete;
    GstMediaDevice &operator=(const GstMediaDevice &) = delete;

    // Sets GStreamer up and loads the decoders on a worker thread, so that the
    // first open() is quick; open() waits for it when it has not finished.
    void prepareInBackground();

    void setFileName(const QByteArray &path) override;
    QByteArray fileName() const override;
    // Only regular files are opened (a FIFO or directory fails at once); waits
    // at most about 5 s for the pipeline to preroll. Volume starts at 1000.
    // Forgets a stream error of the previous media that was not taken.
    void open() override;
    void play() override;
    void pause() override;
    void stop() override;
    // Below trackLength() while playing; exactly trackLength() after the end
    // of stream or a stream error.
    int32_t position() override;
    // Clamped to 0..trackLength(); returns once the pipeline has settled there.
    void setPosition(int32_t ms) override;
    // Estimated from size and bit rate where the file states no duration.
    int32_t trackLength(int track = 0) override;
    // Counts successful opens, skipping 0.
    uint16_t deviceId() const override;
    void setVolume(int volume) override;
    QString takeStreamError() override;

    // Waits up to timeoutMs for the pipeline to reach PLAYING; true when it has.
    bool waitUntilPlaying(int timeoutMs);
    // Volume the pipeline plays at, 0.0 to 1.0 (0 when nothing is open).
    double outputVolume() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
