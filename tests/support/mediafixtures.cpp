/*
 * Makes test media by running gst-launch-1.0 or ffmpeg, and makes manifests, text files,
 * broken-off copies and chained streams by writing bytes directly. An encoded fixture takes one
 * path: the caller's settings become an argument list, encode() runs the tool on a temporary name
 * in the target folder, renames the result and checks that it is not empty. Names are handled as
 * bytes through joinPath() and the stdio helpers, because a QString cannot carry them all.
 * Failures found here end in fail(), which logs and throws, so a returned path stands for a file
 * that was written.
 */
#include "mediafixtures.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <QAtomicInt>
#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QStringList>
#include <QtDebug>

namespace {

// Callers rely on this not returning: they go on without a check of their own, and pipelineFor()
// ends with it in place of a return value.
[[noreturn]] void fail(const QString &why)
{
    qWarning().noquote() << "media fixture:" << why;
    throw MediaFixtureError(why.toStdString());
}

// Makes a byte path printable without losing bytes: a lone 0xff shows as %FF, and a percent sign
// as %25, so two different names cannot look alike in a message.
QString shown(const QByteArray &path)
{
    return QString::fromUtf8(path.toPercentEncoding("/ .-_#"));
}

using File = std::unique_ptr<std::FILE, int (*)(std::FILE *)>;

// The returned handle closes the file when it goes out of scope, also when a later fail() throws.
File openFile(const QByteArray &path, const char *mode)
{
    File file(std::fopen(path.constData(), mode), &std::fclose);
    if (!file)
        fail(QStringLiteral("cannot open %1: %2")
                 .arg(shown(path), QString::fromLocal8Bit(std::strerror(errno))));
    return file;
}

void writeFile(const QByteArray &path, const QByteArray &content)
{
    File file = openFile(path, "wb");
    // The handle is released before fclose so that its deleter does not close the file a second
    // time. The result of fclose counts too, since buffered bytes may reach the disk only then and
    // a full disk can show up this late.
    if (std::fwrite(content.constData(), 1, size_t(content.size()), file.get()) !=
            size_t(content.size()) ||
        std::fclose(file.release()) != 0)
        fail(QStringLiteral("cannot write %1").arg(shown(path)));
}

QByteArray readFile(const QByteArray &path)
{
    File file = openFile(path, "rb");
    QByteArray content;
    char buffer[65536];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0)
        content.append(buffer, qsizetype(got));
    // fread returns 0 at the end of the file and on an error alike, so the loop's end alone does
    // not prove that the whole file was read.
    if (std::ferror(file.get()))
        fail(QStringLiteral("cannot read %1").arg(shown(path)));
    return content;
}

QByteArray joinPath(const QString &dir, const QByteArray &name)
{
    // An empty name would stand for the folder itself, and a slash would lead out of it or into a
    // subfolder.
    if (name.isEmpty() || name.contains('/'))
        fail(QStringLiteral("bad fixture name %1").arg(shown(name)));
    // Only the folder is encoded from a QString; the name's bytes are appended untouched, so they
    // need not be valid in any encoding.
    return QFile::encodeName(dir) + '/' + name;
}

// Splits at spaces with no notion of quotes. Text that may hold a space, such as a path or a tag,
// has to be added as a list element of its own.
QStringList words(const QString &text)
{
    return text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The gst-launch-1.0 arguments that encode the tone into `location` (kept one
// argument, whatever it holds). Audio goes in 10 ms buffers, so the length is
// exact to 10 ms.
QStringList pipelineFor(MediaKind kind, int milliseconds, const QString &location)
{
    // Rounds up to whole buffers of 441 samples, which last 10 ms at 44100 Hz: 1005 ms gives 1014
    // / 10 = 101 buffers, or 1010 ms.
    const int audioBuffers = (milliseconds + 9) / 10;
    const QStringList tone =
        words(QStringLiteral("audiotestsrc num-buffers=%1 samplesperbuffer=441 "
                             "volume=0.3 ! audio/x-raw,rate=44100,channels=2 !")
                  .arg(audioBuffers));
    const QStringList sink{QStringLiteral("!"), QStringLiteral("filesink"),
                           QStringLiteral("location=") + location};
    switch (kind) {
    case MediaKind::Mp3Cbr:
        return tone + words(QStringLiteral("lamemp3enc target=bitrate bitrate=128 cbr=true")) +
               sink;
    case MediaKind::Mp3Vbr:
        return tone + words(QStringLiteral("lamemp3enc target=quality quality=4 ! xingmux")) + sink;
    case MediaKind::Wav:
        return tone + words(QStringLiteral("audioconvert ! audio/x-raw,format=S16LE ! wavenc")) +
               sink;
    case MediaKind::Wma:
        return tone + words(QStringLiteral("audioconvert ! avenc_wmav2 ! asfmux")) + sink;
    case MediaKind::Mpg: {
        // avenc_mpeg2video refuses its input caps here, and mpegpsmux starts
        // the audio half a second late; mpeg2enc and libav's MPEG muxer
        // make a file that starts at 0 and states its length.
        const int videoFrames = (milliseconds + 39) / 40;
        // The muxer is named and joined to the file sink first; the audio and the video branch
        // then each end in "mux." to feed it.
        return words(QStringLiteral("avmux_mpeg name=mux")) + sink + tone +
               words(QStringLiteral("audioconvert ! avenc_mp2 ! mpegaudioparse ! mux. "
                                    "videotestsrc num-buffers=%1 pattern=black ! "
                                    "video/x-raw,format=I420,width=64,height=64,framerate=25/1 ! "
                                    "mpeg2enc format=3 ! mpegvideoparse ! mux.")
                         .arg(videoFrames));
    }
    default:
        break;
    }
    fail(QStringLiteral("gst-launch-1.0 does not make %1 fixtures")
             .arg(QString::fromLatin1(mediaKindName(kind))));
}

// Decides which tool makes a kind: makeTone() hands these over to makeFfmpegTone(), which refuses
// the others. A kind added here also needs its codec in ffmpegArguments(), or that function fails.
bool isMadeByFfmpeg(MediaKind kind)
{
    switch (kind) {
    case MediaKind::Flac:
    case MediaKind::Vorbis:
    case MediaKind::Opus:
    case MediaKind::M4a:
    case MediaKind::Mp3Lame:
        return true;
    default:
        return false;
    }
}

// A FLAC picture block of a front cover, as Ogg streams carry it in a comment.
QByteArray pictureBlock(const QByteArray &png)
{
    QByteArray block;
    // Appends a number as four bytes, highest first, as FLAC blocks store them: 9, the length of
    // "image/png", becomes 00 00 00 09.
    const auto word = [&block](uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            block.append(char((value >> shift) & 0xff));
    };
    const QByteArray mime = "image/png";
    word(3); // front cover
    word(uint32_t(mime.size()));
    block += mime;
    word(0);                                 // no description
    // The size is fixed to that of the picture makeCoverPng() draws, not read from the PNG; change
    // both together. A colour count of 0 means that the picture has no palette.
    for (uint32_t value : {4u, 4u, 24u, 0u}) // width, height, depth, colours
        word(value);
    word(uint32_t(png.size()));
    return block + png;
}

// A text tag longer than this cannot be one argument of a command line
// (Linux takes at most 128 KiB): such tags go through a metadata file.
constexpr qsizetype kLongestTagArgument = 64 * 1024;

// False without tags. The picture's size plays no part, and one long text is enough to send all
// three texts through the file.
bool hasLongTag(const FixtureTags *tags)
{
    return tags && std::max({tags->title.size(), tags->artist.size(), tags->album.size()}) >
                       kLongestTagArgument;
}

// The text tags in ffmpeg's metadata file format, with its special characters escaped.
QByteArray metadataFileOf(const FixtureTags &tags)
{
    QByteArray file = ";FFMETADATA1\n";
    const auto tag = [&file](const char *key, QByteArray value) {
        if (value.isEmpty())
            return;
        // The backslash has to come first. Escaping "=" before it would turn a=b into a\=b and
        // then double the new backslash, which leaves the "=" unescaped again.
        for (const char special : {'\\', '=', ';', '#', '\n'})
            value.replace(QByteArray(1, special), QByteArray("\\") + special);
        file += QByteArray(key) + '=' + value + '\n';
    };
    tag("title", tags.title);
    tag("artist", tags.artist);
    tag("album", tags.album);
    return file;
}

QStringList ffmpegArguments(MediaKind kind, int milliseconds, int hz, const FixtureTags *tags,
                            const QString &cover, const QString &metadataFile,
                            const QString &location)
{
    const QString sine = QStringLiteral("0.3*sin(2*PI*%1*t)").arg(hz);
    // The two expressions separated by "|" give two channels with the same sine. The length is
    // written in seconds with three decimals, so 1500 ms becomes 1.500 and no millisecond is lost.
    QStringList arguments{QStringLiteral("-nostdin"),
                          QStringLiteral("-hide_banner"),
                          QStringLiteral("-loglevel"),
                          QStringLiteral("error"),
                          QStringLiteral("-f"),
                          QStringLiteral("lavfi"),
                          QStringLiteral("-i"),
                          QStringLiteral("aevalsrc=%1|%1:s=44100:d=%2")
                              .arg(sine)
                              .arg(double(milliseconds) / 1000.0, 0, 'f', 3)};
    // With a second input, the streams are chosen explicitly: sound from the tone, picture from
    // the cover. The PNG is copied rather than encoded again, and marked as an attached picture so
    // that it is not taken for a video track.
    if (!cover.isEmpty())
        arguments += {QStringLiteral("-i"),
                      cover,
                      QStringLiteral("-map"),
                      QStringLiteral("0:a"),
                      QStringLiteral("-map"),
                      QStringLiteral("1:v"),
                      QStringLiteral("-c:v"),
                      QStringLiteral("copy"),
                      QStringLiteral("-disposition:v"),
                      QStringLiteral("attached_pic")};
    // The tone is input 0, so without a cover the metadata file is input 1.
    if (!metadataFile.isEmpty())
        arguments += {QStringLiteral("-f"),
                      QStringLiteral("ffmetadata"),
                      QStringLiteral("-i"),
                      metadataFile,
                      QStringLiteral("-map_metadata"),
                      cover.isEmpty() ? QStringLiteral("1") : QStringLiteral("2")};
    if (tags) {
        const auto tag = [&arguments, &metadataFile](const char *key, const QByteArray &value) {
            // Once there is a metadata file the texts must stay off the command line, or the long
            // one would exceed the argument limit after all. Empty tags are left out rather than
            // written empty.
            if (!value.isEmpty() && metadataFile.isEmpty())
                arguments +=
                    {QStringLiteral("-metadata"),
                     QString::fromLatin1(key) + QLatin1Char('=') + QString::fromUtf8(value)};
        };
        tag("title", tags->title);
        tag("artist", tags->artist);
        tag("album", tags->album);
        // A PNG without a cover file means Vorbis or Opus, as makeFfmpegTone() arranges it. Ogg
        // comments are text, hence the base64 form.
        if (!tags->png.isEmpty() && cover.isEmpty())
            tag("METADATA_BLOCK_PICTURE", pictureBlock(tags->png).toBase64());
    }
    // Each kind names its container with -f, because the output's temporary name ends in .tmp and
    // tells ffmpeg nothing about the format.
    switch (kind) {
    case MediaKind::Flac:
        arguments += words(QStringLiteral("-c:a flac -f flac"));
        break;
    case MediaKind::Vorbis:
        arguments += words(QStringLiteral("-c:a libvorbis -q:a 4 -f ogg"));
        break;
    case MediaKind::Opus:
        arguments += words(QStringLiteral("-c:a libopus -b:a 96k -f opus"));
        break;
    case MediaKind::M4a:
        arguments += words(QStringLiteral("-c:a aac -b:a 128k -f ipod"));
        break;
    case MediaKind::Mp3Lame:
        arguments += words(QStringLiteral("-c:a libmp3lame -b:a 192k -f mp3"));
        break;
    default:
        fail(QStringLiteral("ffmpeg does not make this kind"));
    }
    return arguments + QStringList{QStringLiteral("-y"), location};
}

// Runs `program` with the arguments that write a fixture to a temporary name
// in dir, then renames it to `path`: the final name may hold bytes that a
// command line cannot carry.
QByteArray encode(const QString &dir, const QByteArray &path, const QString &program,
                  const QString &package, const char *kind,
                  const std::function<QStringList(const QString &)> &argumentsFor)
{
    // Looked up beforehand so that a missing tool is reported with the package to install.
    const QString launcher = QStandardPaths::findExecutable(program);
    if (launcher.isEmpty())
        fail(QStringLiteral("%1 not found (package %2)").arg(program, package));
    // The process id keeps apart test programs that share a folder, and the atomic counter keeps
    // apart calls within one program, also from several threads. Process 1234 starts with
    // .fixture-1234-0.tmp. The file lies in the target folder so that the rename stays within one
    // file system.
    static QAtomicInt counter;
    const QString temporary = QStringLiteral("%1/.fixture-%2-%3.tmp")
                                  .arg(dir)
                                  .arg(QCoreApplication::applicationPid())
                                  .arg(counter.fetchAndAddRelaxed(1));
    const QStringList arguments = argumentsFor(temporary);

    QProcess launch;
    launch.setProcessChannelMode(QProcess::MergedChannels);
    launch.start(launcher, arguments);
    const bool finished = launch.waitForFinished(60000);
    const QString output = QString::fromLocal8Bit(launch.readAll()).trimmed();
    // waitForFinished() also returns false when the program never started. There is no output
    // then, so the message falls back to the process's own error text.
    if (!finished || launch.exitStatus() != QProcess::NormalExit || launch.exitCode() != 0) {
        QFile::remove(temporary);
        fail(QStringLiteral("cannot make %1 (%2): %3 %4\n%5")
                 .arg(shown(path), QString::fromLatin1(kind), program,
                      arguments.join(QLatin1Char(' ')),
                      output.isEmpty() ? launch.errorString() : output));
    }
    const QByteArray encodedTemporary = QFile::encodeName(temporary);
    if (std::rename(encodedTemporary.constData(), path.constData()) != 0) {
        // Saved at once, because removing the temporary file can overwrite errno.
        const int error = errno;
        QFile::remove(temporary);
        fail(QStringLiteral("cannot rename the new fixture to %1: %2")
                 .arg(shown(path), QString::fromLocal8Bit(std::strerror(error))));
    }
    // An exit code of 0 does not prove that the tool wrote any sound, so the file is read back
    // under its final name.
    if (readFile(path).isEmpty())
        fail(QStringLiteral("%1 wrote an empty %2").arg(program, shown(path)));
    return path;
}

} // namespace

QByteArray mediaSuffix(MediaKind kind)
{
    // There is no default case, so a compiler can warn when a new kind is missing here. The empty
    // result is left for values outside the enum.
    switch (kind) {
    case MediaKind::Mp3Cbr:
    case MediaKind::Mp3Vbr:
        return "mp3";
    case MediaKind::Wav:
        return "wav";
    case MediaKind::Wma:
        return "wma";
    case MediaKind::Mpg:
        return "mpg";
    case MediaKind::Flac:
        return "flac";
    case MediaKind::Vorbis:
        return "ogg";
    case MediaKind::Opus:
        return "opus";
    case MediaKind::M4a:
        return "m4a";
    case MediaKind::Mp3Lame:
        return "mp3";
    }
    return {};
}

const char *mediaKindName(MediaKind kind)
{
    switch (kind) {
    case MediaKind::Mp3Cbr:
        return "mp3-cbr";
    case MediaKind::Mp3Vbr:
        return "mp3-vbr";
    case MediaKind::Wav:
        return "wav";
    case MediaKind::Wma:
        return "wma";
    case MediaKind::Mpg:
        return "mpg";
    case MediaKind::Flac:
        return "flac";
    case MediaKind::Vorbis:
        return "vorbis";
    case MediaKind::Opus:
        return "opus";
    case MediaKind::M4a:
        return "m4a";
    case MediaKind::Mp3Lame:
        return "mp3-lame";
    }
    return "?";
}

// Kinds made by ffmpeg are passed on at 440 Hz and come out exact to the sample; for the others
// pipelineFor() rounds the length up to 10 ms. A length of 0 or less fails on both ways.
QByteArray makeTone(const QString &dir, const QByteArray &name, MediaKind kind, int milliseconds)
{
    if (isMadeByFfmpeg(kind))
        return makeFfmpegTone(dir, name, kind, milliseconds, 440);
    if (milliseconds <= 0)
        fail(QStringLiteral("a tone needs a length, got %1 ms").arg(milliseconds));
    return encode(
        dir, joinPath(dir, name), QStringLiteral("gst-launch-1.0"),
        QStringLiteral("gstreamer1.0-tools"), mediaKindName(kind), [&](const QString &temporary) {
            // With -q the tool leaves out its progress messages, so what encode() quotes after a
            // failure is mostly the error itself.
            return QStringList{QStringLiteral("-q")} + pipelineFor(kind, milliseconds, temporary);
        });
}

QByteArray makeFfmpegTone(const QString &dir, const QByteArray &name, MediaKind kind,
                          int milliseconds, int hz, const FixtureTags *tags)
{
    if (!isMadeByFfmpeg(kind))
        fail(QStringLiteral("ffmpeg does not make %1 fixtures")
                 .arg(QString::fromLatin1(mediaKindName(kind))));
    if (milliseconds <= 0)
        fail(QStringLiteral("a tone needs a length, got %1 ms").arg(milliseconds));
    // Checked before anything is written, so a bad name leaves no helper files behind.
    const QByteArray path = joinPath(dir, name);
    QString cover;
    // Vorbis and Opus get the picture as a comment from ffmpegArguments(); the other kinds need it
    // as a file that ffmpeg can open. For song.flac that is song.flac.cover.png beside it.
    if (tags && !tags->png.isEmpty() && kind != MediaKind::Vorbis && kind != MediaKind::Opus) {
        cover = QString::fromLocal8Bit(path) + QStringLiteral(".cover.png");
        writeFile(QFile::encodeName(cover), tags->png);
    }
    QString metadataFile;
    if (hasLongTag(tags)) {
        metadataFile = QString::fromLocal8Bit(path) + QStringLiteral(".metadata.txt");
        writeFile(QFile::encodeName(metadataFile), metadataFileOf(*tags));
    }
    // ffmpeg reads these files while encode() runs. The guard acts when this function is left, so
    // they stay until then and go away whether encode() returns or throws.
    const auto removeInputs = qScopeGuard([&cover, &metadataFile] {
        if (!cover.isEmpty())
            QFile::remove(cover);
        if (!metadataFile.isEmpty())
            QFile::remove(metadataFile);
    });
    return encode(dir, path, QStringLiteral("ffmpeg"), QStringLiteral("ffmpeg"),
                  mediaKindName(kind), [&](const QString &temporary) {
                      return ffmpegArguments(kind, milliseconds, hz, tags, cover, metadataFile,
                                             temporary);
                  });
}

namespace {

QStringList studioArguments(const StudioTone &tone, const QString &codec, const QString &location)
{
    QStringList channels;
    // 17 significant digits are enough to bring back exactly the same double, so the tone has the
    // amplitude the test asked for and not a rounded one.
    for (int hz : tone.hz)
        channels += QStringLiteral("%1*sin(2*PI*%2*t)").arg(tone.amplitude, 0, 'g', 17).arg(hz);
    // Six and two channels get a named layout, which fixes which speaker each sine belongs to. For
    // other counts the option is left out and ffmpeg chooses by the number of expressions.
    const QString layout = tone.hz.size() == 6   ? QStringLiteral(":c=5.1")
                           : tone.hz.size() == 2 ? QStringLiteral(":c=stereo")
                                                 : QString();
    QStringList arguments{QStringLiteral("-nostdin"),
                          QStringLiteral("-hide_banner"),
                          QStringLiteral("-loglevel"),
                          QStringLiteral("error"),
                          QStringLiteral("-f"),
                          QStringLiteral("lavfi"),
                          QStringLiteral("-i"),
                          QStringLiteral("aevalsrc=%1:s=%2:d=%3%4")
                              .arg(channels.join(QLatin1Char('|')))
                              .arg(tone.rate)
                              .arg(double(tone.milliseconds) / 1000.0, 0, 'f', 3)
                              .arg(layout)};
    // Each tag is already a whole KEY=value text and is passed as one argument, so its value may
    // contain spaces.
    for (const QByteArray &tag : tone.tags)
        arguments += {QStringLiteral("-metadata"), QString::fromUtf8(tag)};
    return arguments + words(codec) + QStringList{QStringLiteral("-y"), location};
}

} // namespace

QByteArray makeStudioFlac(const QString &dir, const QByteArray &name, const StudioTone &tone)
{
    // ffmpeg's FLAC encoder has no 24-bit sample format of its own: it takes such samples in
    // 32-bit ones and writes 24 bits. A value of bits other than 24 gives 16-bit samples.
    const QString codec = tone.bits == 24 ? QStringLiteral("-c:a flac -sample_fmt s32 -f flac")
                                          : QStringLiteral("-c:a flac -sample_fmt s16 -f flac");
    return encode(
        dir, joinPath(dir, name), QStringLiteral("ffmpeg"), QStringLiteral("ffmpeg"), "studio flac",
        [&](const QString &temporary) { return studioArguments(tone, codec, temporary); });
}

QByteArray makeStudioWav(const QString &dir, const QByteArray &name, const StudioTone &tone)
{
    return encode(dir, joinPath(dir, name), QStringLiteral("ffmpeg"), QStringLiteral("ffmpeg"),
                  "studio wav", [&](const QString &temporary) {
                      return studioArguments(tone, QStringLiteral("-c:a pcm_s16le -f wav"),
                                             temporary);
                  });
}

namespace {

// Ogg's page checksum: CRC-32 with polynomial 0x04c11db7, not reflected, starting at 0.
uint32_t oggChecksum(const QByteArray &page)
{
    uint32_t crc = 0;
    for (const char byte : page) {
        // The byte enters at the top because this CRC works from the highest bit down. The loop
        // then shifts out eight bits and applies the polynomial whenever a set bit leaves.
        crc ^= uint32_t(uint8_t(byte)) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 0x80000000u ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    return crc;
}

// Overwrites four bytes in place, lowest first: 0x4c494e01 is stored as 01 4e 49 4c. The array
// must already reach to at + 3.
void putLittleEndian(QByteArray &bytes, qsizetype at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xff);
}

// `stream` (one whole Ogg stream) with every page under the serial number `serial`.
QByteArray withSerial(const QByteArray &stream, uint32_t serial)
{
    constexpr qsizetype kHeader = 27; // up to the segment table
    QByteArray result;
    for (qsizetype at = 0; at < stream.size();) {
        // Pages follow each other without gaps, so after a wrong length the next step would not
        // land on a page mark. The check also stops at a rest too short for a header.
        if (stream.size() - at < kHeader || !stream.mid(at, 4).startsWith("OggS"))
            fail(QStringLiteral("not an Ogg page at byte %1").arg(at));
        const int segments = uint8_t(stream[at + 26]);
        // A page is its header, its table of segment sizes, and the segments. Two segments of 255
        // and 10 bytes give 27 + 2 + 265 = 294. The sizes are read as unsigned, since a plain char
        // can turn those above 127 negative, and the loop stays inside the stream even if the
        // table is cut off.
        qsizetype length = kHeader + segments;
        for (int i = 0; i < segments && at + kHeader + i < stream.size(); ++i)
            length += uint8_t(stream[at + kHeader + i]);
        QByteArray page = stream.mid(at, length);
        putLittleEndian(page, 14, serial);
        // The checksum covers the whole page with its own field set to zero, and the new serial
        // number as well. So the serial goes in first, then the zeros, and the sum is computed
        // last.
        putLittleEndian(page, 22, 0);
        putLittleEndian(page, 22, oggChecksum(page));
        result += page;
        at += length;
    }
    return result;
}

} // namespace

// Encodes one link and repeats its bytes, so the links hold identical sound and differ in serial
// number and page checksums. The encoder runs once however long the chain is.
QByteArray makeChainedVorbis(const QString &dir, const QByteArray &name, int links, int linkMs)
{
    if (links <= 0)
        fail(QStringLiteral("a chain needs links, got %1").arg(links));
    // The link is a file of its own beside the chain, called name.link, and is removed as soon as
    // its bytes are in memory.
    const QByteArray linkPath = makeFfmpegTone(dir, name + ".link", MediaKind::Vorbis, linkMs, 440);
    const QByteArray link = readFile(linkPath);
    QFile::remove(QFile::decodeName(linkPath));
    QByteArray chain;
    // The serials count up from a fixed base, so no two links share one, as Ogg requires of
    // chained streams, and each run gives the links the same numbers.
    for (int i = 0; i < links; ++i)
        chain += withSerial(link, 0x4c494e00u + uint32_t(i));
    const QByteArray path = joinPath(dir, name);
    writeFile(path, chain);
    return path;
}

QByteArray makeTruncatedCopy(const QByteArray &source, const QString &dir, const QByteArray &name,
                             double fraction)
{
    // Written as a negated range so that NaN, for which both comparisons are false, is refused
    // too.
    if (!(fraction > 0.0 && fraction < 1.0))
        fail(QStringLiteral("truncation fraction %1 is not between 0 and 1").arg(fraction));
    const QByteArray content = readFile(source);
    if (content.isEmpty())
        fail(QStringLiteral("nothing to truncate in %1").arg(shown(source)));
    const QByteArray path = joinPath(dir, name);
    // The cut rounds down to whole bytes: half of 1001 bytes is 500. A very small source with a
    // small fraction can come out empty, as 10 bytes at 0.05 do.
    writeFile(path, content.left(qsizetype(double(content.size()) * fraction)));
    return path;
}

// An existing file of that name is replaced, and the content is written byte for byte with no line
// ending added.
QByteArray makeTextFile(const QString &dir, const QByteArray &name, const QByteArray &content)
{
    const QByteArray path = joinPath(dir, name);
    writeFile(path, content);
    return path;
}

QByteArray makeHlsPlaylist(const QString &dir, const QByteArray &name, const QByteArray &segment)
{
    // The segment goes in unchanged on a line of its own, so it must not contain a line break. The
    // end mark tells players that the list is complete and need not be loaded again.
    return makeTextFile(dir, name,
                        "#EXTM3U\n"
                        "#EXT-X-VERSION:3\n"
                        "#EXT-X-TARGETDURATION:10\n"
                        "#EXT-X-MEDIA-SEQUENCE:0\n"
                        "#EXTINF:10.0,\n" +
                            segment +
                            "\n"
                            "#EXT-X-ENDLIST\n");
}

QByteArray makeDashManifest(const QString &dir, const QByteArray &name,
                            const QByteArray &segmentUrl)
{
    // The URL is placed in the XML as it is. One with an ampersand has to come already escaped, or
    // the manifest is not well-formed.
    return makeTextFile(
        dir, name,
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" type=\"static\"\n"
        "     mediaPresentationDuration=\"PT10S\" minBufferTime=\"PT1S\"\n"
        "     profiles=\"urn:mpeg:dash:profile:isoff-on-demand:2011\">\n"
        "  <Period>\n"
        "    <AdaptationSet mimeType=\"audio/mp4\" codecs=\"mp4a.40.2\">\n"
        "      <Representation id=\"audio\" bandwidth=\"128000\" audioSamplingRate=\"44100\">\n"
        "        <BaseURL>" +
            segmentUrl +
            "</BaseURL>\n"
            "        <SegmentBase indexRange=\"0-100\"/>\n"
            "      </Representation>\n"
            "    </AdaptationSet>\n"
            "  </Period>\n"
            "</MPD>\n");
}

QByteArray makeCoverPng(Qt::GlobalColor color)
{
    // Keep the size equal to the 4 x 4 that pictureBlock() states for Ogg covers. The format has
    // no alpha channel, which agrees with the depth of 24 given there.
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(color);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}
