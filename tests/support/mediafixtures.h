#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QString>
#include <stdexcept>

// Small media files for tests, encoded on the spot with GStreamer's
// gst-launch-1.0 or, for the kinds GStreamer cannot write as people's files
// are written, with ffmpeg. Every function returns the new file's path as bytes and
// throws MediaFixtureError (after a qWarning with the reason) when the file
// cannot be made, e.g. when an encoder plugin is missing, so a test cannot go
// on without its fixture. Names are bytes and need not be valid UTF-8.

class MediaFixtureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class MediaKind {
    Mp3Cbr, // constant bit rate, no Xing/Info header: no duration until played
    Mp3Vbr, // variable bit rate with a Xing header
    Wav,    // 16-bit PCM
    Wma,    // WMA v2 in ASF
    Mpg,    // MPEG system stream: MPEG-2 video (64x64, black) and MP2 audio
    // Made by ffmpeg:
    Flac,
    Vorbis,  // in Ogg
    Opus,    // in Ogg, 48 kHz
    M4a,     // AAC in MP4
    Mp3Lame, // libmp3lame CBR 192 kb/s with an Info header and a LAME tag naming libavcodec
};

// What a tagged fixture carries: text tags and a front cover (PNG bytes).
struct FixtureTags {
    QByteArray title;
    QByteArray artist;
    QByteArray album;
    QByteArray png;
};

// A 4 x 4 picture of one colour as PNG bytes, for a fixture's cover.
QByteArray makeCoverPng(Qt::GlobalColor color);

// "mp3", "wav", "wma", "mpg", "flac", "ogg", "opus" or "m4a".
QByteArray mediaSuffix(MediaKind kind);
// A short name for test rows and messages, e.g. "mp3-cbr".
const char *mediaKindName(MediaKind kind);

// A 440 Hz tone of the given length (44.1 kHz stereo) as dir/name.
QByteArray makeTone(const QString &dir, const QByteArray &name, MediaKind kind, int milliseconds);
// A sine of `hz` (44.1 kHz stereo, amplitude 0.3) of one of the kinds ffmpeg
// makes (Flac to Mp3Lame), exact to the sample, as dir/name; with `tags`, tagged.
QByteArray makeFfmpegTone(const QString &dir, const QByteArray &name, MediaKind kind,
                          int milliseconds, int hz, const FixtureTags *tags = nullptr);
// A FLAC file as ffmpeg writes one from studio sound: one sine per channel
// (`hz`, in the order of ffmpeg's layout for that many channels: 5.1 is
// front left, front right, centre, LFE, back left, back right) of
// `amplitude`, at `rate`, in 16 or 24-bit samples, as dir/name; `tags` are
// Vorbis comments ("REPLAYGAIN_TRACK_GAIN=-6.00 dB").
struct StudioTone {
    int rate = 44100;
    int bits = 16;
    QList<int> hz{440, 440};
    double amplitude = 0.3;
    int milliseconds = 1000;
    QByteArrayList tags;
};
QByteArray makeStudioFlac(const QString &dir, const QByteArray &name, const StudioTone &tone);
// The same sound as a 16-bit wav (tone.bits is not used).
QByteArray makeStudioWav(const QString &dir, const QByteArray &name, const StudioTone &tone);
// A chained Ogg Vorbis file as dir/name: `links` streams of a 440 Hz tone of
// `linkMs` each, one after another in one file as concatenated files make
// it, each under a serial number of its own.
QByteArray makeChainedVorbis(const QString &dir, const QByteArray &name, int links, int linkMs);
// The first `fraction` (0 to 1) of source's bytes as dir/name: media that breaks off.
QByteArray makeTruncatedCopy(const QByteArray &source, const QString &dir, const QByteArray &name,
                             double fraction);
// A plain text file as dir/name, whatever the name's extension says.
QByteArray makeTextFile(const QString &dir, const QByteArray &name,
                        const QByteArray &content = "This is not media.\n");

// Streaming manifests as dir/name, whatever the name's extension says: an HLS
// playlist whose one segment is `segment` (a URL or a name relative to the
// playlist), and a DASH manifest whose one representation is at segmentUrl.
QByteArray makeHlsPlaylist(const QString &dir, const QByteArray &name, const QByteArray &segment);
QByteArray makeDashManifest(const QString &dir, const QByteArray &name,
                            const QByteArray &segmentUrl);

// A fixture that cannot be made fails the test (QtTest) instead of leaving it empty.
#define MAKE_FIXTURE(variable, expression)                                                         \
    QByteArray variable;                                                                           \
    try {                                                                                          \
        variable = (expression);                                                                   \
    } catch (const MediaFixtureError &error) {                                                     \
        QFAIL(error.what());                                                                       \
    }
