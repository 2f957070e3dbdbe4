#pragma once

#include <QByteArray>
#include <QString>

// A 441 Hz sine (44.1 kHz, 16-bit stereo wav: 100 samples a period) whose
// amplitude rises evenly with time, so that the loudness of what is heard
// tells where in the track the sound is.
namespace RampedTone {

constexpr int kRate = 44100;
constexpr int kPeriodFrames = 100;
// The amplitude at the start, and how much it grows each second.
constexpr double kStartAmplitude = 0.05;
constexpr double kGrowthPerSecond = 0.06;

// Writes `milliseconds` of the tone as dir/name and returns its path, empty
// when it could not be written.
QByteArray write(const QString &dir, const QByteArray &name, int milliseconds);
// Where in the track a period of the tone with this peak lies, in ms.
double positionOfPeak(double peak);

} // namespace RampedTone
