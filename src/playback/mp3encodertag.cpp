#include "playback/mp3encodertag.h"

#include <algorithm>
#include <cstring>

namespace {

// How far ahead of the first frame header leading bytes are skipped.
constexpr size_t kSearched = 4096;
// From the tag's start to the end of its delay and padding fields.
constexpr size_t kTagBytes = 24;
// The Info or Xing flags: which of frame count, byte count, seek table and
// quality follow them, in this order.
constexpr uint32_t kHasFrames = 1;
constexpr uint32_t kHasBytes = 2;
constexpr uint32_t kHasSeekTable = 4;
constexpr uint32_t kHasQuality = 8;

uint32_t bigEndian(const uint8_t *bytes)
{
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 |
           uint32_t(bytes[3]);
}

// The MPEG version bits of a Layer III frame header at `header` (3: MPEG-1,
// 2: MPEG-2, 0: MPEG-2.5); nothing when no such header starts there.
std::optional<int> layerThreeVersion(const uint8_t *header)
{
    const bool sync = header[0] == 0xff && (header[1] & 0xe0) == 0xe0;
    const int version = (header[1] >> 3) & 3;
    const int layer = (header[1] >> 1) & 3; // 1: Layer III
    if (!sync || version == 1 || layer != 1)
        return std::nullopt;
    return version;
}

// The Info or Xing marker's place in the frame that starts at `header`:
// after the side information, whose size depends on the MPEG version and on
// mono or not.
size_t markerOffset(const uint8_t *header, int version)
{
    const bool mono = (header[3] >> 6) == 3;
    if (version == 3)
        return mono ? 4 + 17 : 4 + 32;
    return mono ? 4 + 9 : 4 + 17;
}

// The smallest Layer III frame of the version: the lowest bit rate at the
// highest sample rate (MPEG-1: 32 kb/s at 48 kHz, 144 bytes per kb/s and
// kHz; MPEG-2: 8 kb/s at 24 kHz and MPEG-2.5: 8 kb/s at 12 kHz, 72).
size_t smallestFrame(int version)
{
    if (version == 3)
        return 144 * 32000 / 48000;
    return version == 2 ? 72 * 8000 / 24000 : 72 * 8000 / 12000;
}

struct InfoHeader {
    int version = 0;
    size_t marker = 0; // where "Info" or "Xing" starts
    uint32_t flags = 0;
};

// The Info or Xing header of the first frame, when `bytes` hold its marker and flags.
std::optional<InfoHeader> findInfoHeader(std::span<const uint8_t> bytes)
{
    const size_t searched = std::min(bytes.size(), kSearched);
    size_t frame = 0;
    while (frame + 4 <= searched && !layerThreeVersion(bytes.data() + frame))
        ++frame;
    if (frame + 4 > searched)
        return std::nullopt;
    InfoHeader header;
    header.version = *layerThreeVersion(bytes.data() + frame);
    header.marker = frame + markerOffset(bytes.data() + frame, header.version);
    if (header.marker + 8 > bytes.size())
        return std::nullopt;
    const uint8_t *marker = bytes.data() + header.marker;
    if (std::memcmp(marker, "Info", 4) != 0 && std::memcmp(marker, "Xing", 4) != 0)
        return std::nullopt;
    header.flags = bigEndian(marker + 4);
    return header;
}

} // namespace

std::optional<size_t> Mp3EncoderTag::ffmpegNameAt(std::span<const uint8_t> bytes)
{
    const std::optional<InfoHeader> header = findInfoHeader(bytes);
    if (!header)
        return std::nullopt;
    const uint32_t flags = header->flags;
    const size_t at = header->marker + 8 + (flags & kHasFrames ? 4 : 0) +
                      (flags & kHasBytes ? 4 : 0) + (flags & kHasSeekTable ? 100 : 0) +
                      (flags & kHasQuality ? 4 : 0);
    if (at + kTagBytes > bytes.size())
        return std::nullopt;
    const uint8_t *name = bytes.data() + at;
    if (std::memcmp(name, "Lavc", 4) != 0 && std::memcmp(name, "Lavf", 4) != 0)
        return std::nullopt;
    return at;
}

std::optional<size_t> Mp3EncoderTag::impossibleFrameCountAt(std::span<const uint8_t> bytes,
                                                            uint64_t streamBytes)
{
    const std::optional<InfoHeader> header = findInfoHeader(bytes);
    if (streamBytes == 0 || !header || !(header->flags & kHasFrames))
        return std::nullopt;
    const size_t at = header->marker + 8;
    if (at + 4 > bytes.size())
        return std::nullopt;
    const uint64_t frames = bigEndian(bytes.data() + at);
    if (frames <= streamBytes / smallestFrame(header->version))
        return std::nullopt;
    return at;
}
