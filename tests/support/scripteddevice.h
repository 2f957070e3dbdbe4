#pragma once

#include "playback/mediadevice.h"

#include <functional>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <utility>

// A media device for tests: it records every call and plays nothing. Tests
// script what it answers (lengths, positions) and which files fail to open.
class ScriptedMediaDevice : public MediaDevice {
public:
    enum class State { Closed, Stopped, Playing, Paused };

    void setFileName(const QByteArray &path) override;
    QByteArray fileName() const override { return m_fileName; }
    void open() override;
    void prepare(const QByteArray &path) override { prepared.append(path); }
    void prepareInBackground(ReadyListener ready) override
    {
        ++backgroundPreparations;
        m_ready = std::move(ready);
    }
    // Ends the background preparation asked last: its listener is told.
    void finishBackgroundPreparation()
    {
        if (m_ready)
            std::exchange(m_ready, {})();
    }
    void play() override;
    void pause() override;
    void stop() override;
    int32_t position() override;
    void setPosition(int32_t ms) override;
    int32_t trackLength(int track = 0) override;
    uint16_t deviceId() const override { return m_state == State::Closed ? 0 : 1; }
    void setVolume(int volume) override;
    void setOpeningVolume(int volume) override { openingVolume = volume; }
    void setReplayGain(ReplayGain mode) override { replayGainMode = mode; }
    ReplayGain replayGain() const override { return replayGainMode; }
    QString takeStreamError() override { return std::exchange(streamError, {}); }
    bool outputLost() const override { return lostOutput; }
    void setNextFileSource(NextFileSource source) override { m_nextSource = std::move(source); }
    bool takeQueuedStart() override { return std::exchange(m_queuedStarted, false); }
    QString takeQueuedFailure() override { return std::exchange(queuedFailure, {}); }
    void setNewsListener(NewsListener listener) override { m_newsListener = std::move(listener); }
    // Tells the listener there is news, as a device does from its event loop.
    void announce()
    {
        if (m_newsListener)
            m_newsListener();
    }
    TrackTags tags() override { return m_state == State::Closed ? TrackTags{} : trackTags; }

    // Calls in order, e.g. "open", "play", "setPosition 1500", "setVolume 500";
    // setFileName is recorded as "file <path>".
    QStringList calls;
    // The paths prepare() was given, in order (not recorded in calls).
    QList<QByteArray> prepared;
    // How many times prepareInBackground() was asked (not recorded in calls).
    int backgroundPreparations = 0;
    // Opening one of these paths raises EMCIDeviceError.
    QSet<QByteArray> unopenable;
    // When set, the next play() raises EMCIDeviceError.
    bool failNextPlay = false;
    // Length reported for a path once it is open; defaultLength for the rest.
    QHash<QByteArray, int32_t> lengths;
    int32_t defaultLength = 180000;
    // When set, trackLength() raises EMCIDeviceError.
    bool failLength = false;
    // What tags() tells of any open media.
    TrackTags trackTags;
    // Handed out once by takeStreamError().
    QString streamError;
    // What outputLost() answers.
    bool lostOutput = false;
    // The last opening volume the window gave (not recorded in calls).
    int openingVolume = 1000;
    // The levelling the window chose last (not recorded in calls).
    ReplayGain replayGainMode = ReplayGain::Track;
    // Handed out once by takeQueuedFailure().
    QString queuedFailure;
    // Called inside every setPosition(), as a real device spends time there.
    std::function<void()> whileSeeking;
    // Called inside every open(), as a real device spends time there.
    std::function<void()> whileOpening;

    // As a device nearing the end of its media: asks the next-file source
    // and keeps what it named (empty when there is no source or no answer).
    QByteArray askForNext();
    // The file askForNext() queued begins playing, as if opened and played;
    // false when none was queued.
    bool beginQueued();

    State state() const { return m_state; }
    QByteArray openedFile() const { return m_openedFile; }
    int volume() const { return m_volume; }
    // Moves the reported position, as playback would.
    void setReportedPosition(int32_t ms) { m_position = ms; }
    int openCount() const { return m_openCount; }

private:
    NewsListener m_newsListener;
    ReadyListener m_ready;
    QByteArray m_fileName;
    QByteArray m_openedFile;
    State m_state = State::Closed;
    int32_t m_position = 0;
    int m_volume = -1;
    int m_openCount = 0;
    NextFileSource m_nextSource;
    QByteArray m_queuedFile;
    bool m_queuedStarted = false;
};
