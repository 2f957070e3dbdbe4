/*
 * Makes sine tone files by running outside encoders. Formats known to ffmpegKind() go to
 * makeFfmpegTone(), and the rest become a gst-launch-1.0 pipeline joined from a test source, the
 * fragment from encoderFor() and a file sink. For Mp3Info the finished file is then patched in
 * place. A failed pipeline or patch throws MediaFixtureError.
 */
#include "pitchedtone.h"

#include "mediafixtures.h"

#include <optional>
#include <QFile>
#include <QProcess>
#include <QStringList>

namespace {

// Most fragments end in an element that can be linked straight to a file sink. The two MPEG ones
// end in "mux.", so the caller must put a muxer named mux in the same pipeline.
QString encoderFor(ToneFormat format)
{
    switch (format) {
    case ToneFormat::Wav:
        return QStringLiteral("audioconvert ! audio/x-raw,format=S16LE ! wavenc");
    case ToneFormat::Mp3Info:
        return QStringLiteral("lamemp3enc target=bitrate bitrate=128 cbr=true ! avmux_mp3");
    case ToneFormat::Mp3Plain:
        return QStringLiteral("lamemp3enc target=bitrate bitrate=128 cbr=true");
    case ToneFormat::Wma:
        return QStringLiteral("audioconvert ! avenc_wmav2 ! asfmux");
    case ToneFormat::Mpg:
    case ToneFormat::Mp2Only:
        return QStringLiteral("audioconvert ! avenc_mp2 ! mpegaudioparse ! mux.");
    default:
        return {};
    }
}

// The fixture kind of a format ffmpeg encodes, or nothing.
std::optional<MediaKind> ffmpegKind(ToneFormat format)
{
    switch (format) {
    case ToneFormat::Flac:
        return MediaKind::Flac;
    case ToneFormat::Vorbis:
        return MediaKind::Vorbis;
    case ToneFormat::Opus:
        return MediaKind::Opus;
    case ToneFormat::M4a:
        return MediaKind::M4a;
    case ToneFormat::Mp3Lame:
        return MediaKind::Mp3Lame;
    default:
        return std::nullopt;
    }
}

// libav's muxer writes the Info header and an empty LAME tag; the tag gets
// what LAME itself writes there, its name and the encoder's delay and padding,
// so that decoders can cut both off.
void completeLameTag(const QString &path, int samples)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        throw MediaFixtureError(("cannot open " + path).toStdString());
    QByteArray content = file.readAll();
    const qsizetype info = content.indexOf("Info");
    // The search starts at the Info header, so a "Lavf" earlier in the file is passed over. The
    // explicit length 5 keeps the zero byte in the pattern.
    const qsizetype tag = content.indexOf(QByteArray("Lavf\0", 5), info);
    if (info < 0 || tag < 0)
        throw MediaFixtureError(("no Info header with a tag in " + path).toStdString());
    // Without the step through uint8_t, bytes from 0x80 up could be sign-extended and spoil the
    // shifts below.
    const auto byteAt = [&](qsizetype at) { return uint32_t(uint8_t(content[at])); };
    // The frame count is big-endian and follows the four letters and four bytes of flags.
    const uint32_t frames = byteAt(info + 8) << 24 | byteAt(info + 9) << 16 |
                            byteAt(info + 10) << 8 | byteAt(info + 11);
    constexpr int kEncoderDelay = 576;
    // An MP3 frame holds 1152 samples, and what is neither delay nor tone is padding. With 40
    // frames and 44100 samples that is 46080 - 576 - 44100 = 1404.
    const int padding = int(frames) * 1152 - kEncoderDelay - samples;
    // Nine bytes replace nine, so the offsets after the tag stay right and the file keeps its
    // size.
    content.replace(tag, 9, "LAME3.100");
    // Delay and padding are 12 bits each, packed into three bytes. For 576 (0x240) and 1404
    // (0x57C) these are 0x24, 0x05 and 0x7C.
    content[tag + 21] = char(kEncoderDelay >> 4);
    content[tag + 22] = char((kEncoderDelay & 15) << 4 | padding >> 8);
    content[tag + 23] = char(padding & 255);
    if (!file.seek(0) || file.write(content) != content.size())
        throw MediaFixtureError(("cannot write " + path).toStdString());
}

} // namespace

QByteArray toneFormatSuffix(ToneFormat format)
{
    switch (format) {
    case ToneFormat::Wav:
        return "wav";
    case ToneFormat::Mp3Info:
    case ToneFormat::Mp3Plain:
        return "mp3";
    case ToneFormat::Wma:
        return "wma";
    case ToneFormat::Mpg:
    case ToneFormat::Mp2Only:
        return "mpg";
    default:
        // Only formats that ffmpegKind() knows may get here, since an empty optional must not be
        // dereferenced. A new format needs a case in one of the two switches.
        return mediaSuffix(*ffmpegKind(format));
    }
}

QByteArray makePitchedTone(const QString &dir, const QByteArray &name, ToneFormat format,
                           int milliseconds, int hz)
{
    if (const std::optional<MediaKind> kind = ffmpegKind(format))
        return makeFfmpegTone(dir, name, *kind, milliseconds, hz);
    const QString path = dir + QLatin1Char('/') + QString::fromUtf8(name);
    // A buffer of 441 samples lasts 10 ms at 44.1 kHz, and the count is rounded up: 1234 ms gives
    // 124 buffers, or 1240 ms.
    QString description =
        QStringLiteral("audiotestsrc num-buffers=%1 samplesperbuffer=441 freq=%2 volume=0.3 ! "
                       "audio/x-raw,rate=44100,channels=2 ! %3")
            .arg((milliseconds + 9) / 10)
            .arg(hz)
            .arg(encoderFor(format));
    const bool muxed = format == ToneFormat::Mpg || format == ToneFormat::Mp2Only;
    if (muxed)
        description =
            QStringLiteral("avmux_mpeg name=mux ! filesink location=%1 ").arg(path) + description;
    else
        description += QStringLiteral(" ! filesink location=%1").arg(path);
    // Video frames last 40 ms at 25 per second, also rounded up: 1010 ms gives 26 frames.
    if (format == ToneFormat::Mpg)
        description +=
            QStringLiteral(" videotestsrc num-buffers=%1 ! "
                           "video/x-raw,format=I420,width=640,height=480,framerate=25/1 ! "
                           "mpeg2enc format=3 ! mpegvideoparse ! mux.")
                .arg((milliseconds + 39) / 40);
    QProcess launch;
    launch.setProcessChannelMode(QProcess::MergedChannels);
    // No shell is involved: the description is split at spaces into arguments, so the path must
    // not contain any.
    launch.start(QStringLiteral("gst-launch-1.0"),
                 QStringList{QStringLiteral("-q")} +
                     description.split(QLatin1Char(' '), Qt::SkipEmptyParts));
    if (!launch.waitForFinished(120000) || launch.exitCode() != 0 || !QFile::exists(path))
        throw MediaFixtureError(QStringLiteral("cannot make %1: %2")
                                    .arg(path, QString::fromLocal8Bit(launch.readAll()))
                                    .toStdString());
    // Takes the samples actually generated, with the same rounding as the source: 15 ms means two
    // buffers, 882 samples.
    if (format == ToneFormat::Mp3Info)
        completeLameTag(path, (milliseconds + 9) / 10 * 441);
    return QFile::encodeName(path);
}
