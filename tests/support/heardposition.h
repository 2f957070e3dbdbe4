#pragma once

#include <chrono>
#include <optional>
#include <QByteArray>
#include <QProcess>

// Listens to the monitor of a sound server's sink (parec, a few ms behind
// the sink) while a RampedTone plays, and tells from the loudness heard
// where in the track the sound is, on the steady clock. Runs in the test's
// event loop.
class HeardPosition {
public:
    using Clock = std::chrono::steady_clock;

    // The server as $PULSE_SERVER names it, and its sink's name.
    HeardPosition(const QByteArray &server, const QByteArray &sink);
    ~HeardPosition();
    HeardPosition(const HeardPosition &) = delete;
    HeardPosition &operator=(const HeardPosition &) = delete;

    bool isListening() const { return m_parec.state() == QProcess::Running; }
    // Waits until the monitor's sound arrives in small steps, as it does once
    // the sink has left the long blocks it sleeps in while nobody listens;
    // false when it has not by the timeout.
    bool waitUntilSteady(int timeoutMs);
    QString failure() const { return m_parec.errorString(); }
    // Where the track stands now by what was heard last, in ms; empty when
    // nothing audible arrived in the last 20 ms.
    std::optional<double> nowMs();
    // When sound was last heard.
    std::optional<Clock::time_point> lastSound() const { return m_lastSound; }

private:
    void read();

    QProcess m_parec;
    QByteArray m_pending;
    int m_periodFill = 0;
    // Reads in a row that brought at most a few ms of sound.
    int m_smallReads = 0;
    float m_peak = 0;
    // The last period heard: its loudness and when its last sample arrived.
    float m_lastPeak = 0;
    Clock::time_point m_lastPeriodAt;
    std::optional<Clock::time_point> m_lastSound;
};
