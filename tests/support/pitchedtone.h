#pragma once

#include <QByteArray>
#include <QString>

// Tones of a chosen pitch for tests that tell tracks apart by ear, encoded
// with gst-launch-1.0 or ffmpeg; throws MediaFixtureError (mediafixtures.h) on failure.
enum class ToneFormat {
    Wav,
    Mp3Info,  // constant bit rate with an Info header and LAME tag, as LAME writes it
    Mp3Plain, // constant bit rate, no header
    Wma,
    Mpg,     // with a 640x480 video stream
    Mp2Only, // the sound of Mpg alone, in the same container
    // Encoded by ffmpeg (mediafixtures.h):
    Flac,
    Vorbis,
    Opus,
    M4a,
    Mp3Lame // libmp3lame with its Info header and LAME tag, as ffmpeg writes them
};

QByteArray toneFormatSuffix(ToneFormat format);
// A sine of `hz` (44.1 kHz stereo, amplitude 0.3) lasting `milliseconds`, as dir/name.
QByteArray makePitchedTone(const QString &dir, const QByteArray &name, ToneFormat format,
                           int milliseconds, int hz);
