#pragma once

#include <functional>
#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A PulseAudio server of the test's own with one null sink, so that sound
// output can be tested without a desktop and without making a sound. Its
// socket is runtimeDir()/pulse/native, where libpulse looks by default.
// Stopped when the object goes.
class PrivateSoundServer {
public:
    // nullSinkArguments as module-null-sink takes them (e.g. "rate=48000
    // format=float32le channels=2"); the server's defaults when empty.
    explicit PrivateSoundServer(const QByteArray &nullSinkArguments = {});
    ~PrivateSoundServer();
    PrivateSoundServer(const PrivateSoundServer &) = delete;
    PrivateSoundServer &operator=(const PrivateSoundServer &) = delete;

    // False when the server could not be started; failure() then says why.
    bool isRunning() const { return m_failure.isEmpty(); }
    const QString &failure() const { return m_failure; }
    QByteArray runtimeDir() const;
    // The value for $PULSE_SERVER: "unix:<socket>".
    QByteArray address() const;
    // Streams playing into the server now, as pactl counts them; -1 when pactl fails.
    int playingStreams() const;
    // Clients connected to the server now, the pactl that asks included; -1 when pactl fails.
    int clients() const;
    // The server's numbers of the streams playing into it now, as pactl lists
    // them; a stream closed and opened again gets a new one.
    QList<int> streamIds() const;
    // The value of one property (e.g. "media.title") of each stream playing
    // into the server, as pactl shows it.
    QByteArrayList streamProperty(const QByteArray &name) const;
    // The sample format ("float32le 2ch 48000Hz") and the channel
    // map of each stream playing into the server, as pactl shows them.
    QByteArrayList streamSampleSpecs() const;
    QByteArrayList streamChannelMaps() const;
    // Records what the null sink plays, from its monitor, in the given
    // parec format (e.g. "float32le"), rate and channel map, while
    // `playing` runs (it is given 300 ms of the sink's silence before it);
    // the raw samples, empty when parec could not record.
    QByteArray record(const QByteArray &format, int rate, const QByteArray &channelMap,
                      const std::function<void()> &playing) const;
    // Kills the server at once, as a crash would; its socket file stays.
    void kill();
    // Stops the server where it is (SIGSTOP), as a hung server is: its
    // socket stays and takes connections, but nothing answers; and lets it
    // go on again (SIGCONT).
    void freeze();
    void thaw();
    // Starts the server again at the same socket; isRunning() says whether it did.
    void restart();

private:
    void start();
    QByteArray socketPath() const;
    bool waitForSocket();
    bool acceptsConnection() const;

    QByteArrayList sinkInputLines(const QByteArray &prefix) const;

    QByteArray m_sinkArguments;
    QTemporaryDir m_dir;
    QProcess m_server;
    QString m_failure;
};
