/*
 * Builds a 44-byte wav header and the samples in memory, writes them as one file, and turns a
 * measured peak back into a time by inverting the same amplitude line. Both functions use the same
 * constants, which keeps them in step.
 */
#include "rampedtone.h"

#include "testfiles.h"

#include <cmath>
#include <cstdint>
#include <QDir>
#include <QtEndian>

namespace {

void appendLe(QByteArray &bytes, uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes.append(char((value >> (8 * i)) & 0xff));
}

} // namespace

QByteArray RampedTone::write(const QString &dir, const QByteArray &name, int milliseconds)
{
    const qsizetype frames = qsizetype(milliseconds) * kRate / 1000;
    const uint32_t dataBytes = uint32_t(frames * 4);
    QByteArray wav;
    wav.reserve(44 + qsizetype(dataBytes));
    wav.append("RIFF");
    // The RIFF size leaves out the first 8 of the 44 header bytes, hence 36.
    appendLe(wav, 36 + dataBytes, 4);
    wav.append("WAVEfmt ");
    appendLe(wav, 16, 4);
    appendLe(wav, 1, 2); // PCM
    appendLe(wav, 2, 2);
    appendLe(wav, kRate, 4);
    appendLe(wav, kRate * 4, 4);
    appendLe(wav, 4, 2);
    appendLe(wav, 16, 2);
    wav.append("data");
    appendLe(wav, dataBytes, 4);
    for (qsizetype i = 0; i < frames; ++i) {
        const double seconds = double(i) / kRate;
        // This reaches 1 after (1 - 0.05) / 0.06, about 15.8 s; a tone has to be shorter for its
        // samples to fit 16 bits.
        const double amplitude = kStartAmplitude + kGrowthPerSecond * seconds;
        const double phase = 2 * M_PI * double(i % kPeriodFrames) / kPeriodFrames;
        const auto sample = int16_t(std::lround(32767.0 * amplitude * std::sin(phase)));
        appendLe(wav, uint16_t(sample), 2);
        appendLe(wav, uint16_t(sample), 2);
    }
    const QString path = QDir(dir).filePath(QString::fromUtf8(name));
    if (!writeFile(path, wav))
        return {};
    return QFile::encodeName(path);
}

double RampedTone::positionOfPeak(double peak)
{
    // A peak of 0.35 gives 0.30 / 0.06 = 5 s, so 5000.
    return (peak - kStartAmplitude) / kGrowthPerSecond * 1000.0;
}
