#include "playback/mp3encodertag.h"

#include <algorithm>
#include <cstring>

namespace {

// How far ahead of the first frame header leading bytes are skipped.
constexpr size_t kSearched = 4096;
// From the tag's start to the end of its delay and padding fields.
constexpr size_t kTagBytes = 24;

uint32_t bigEndian(const uint8_t *bytes)
{
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 |
           uint32_t(bytes[3]);
}

// The Info or Xing marker's place in a Layer III frame that starts at
// `header`: after the side information, whose size depends on the MPEG
// version and on mono or not.
std::optional<size_t> markerOffset(const uint8_t *header)
{
    const bool sync = header[0] == 0xff && (header[1] & 0xe0) == 0xe0;
    const int version = (header[1] >> 3) & 3; // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    const int layer = (header[1] >> 1) & 3;   // 1: Layer III
    if (!sync || version == 1 || layer != 1)
        return std::nullopt;
    const bool mono = (header[3] >> 6) == 3;
    if (version == 3)
        return mono ? 4 + 17 : 4 + 32;
    return mono ? 4 + 9 : 4 + 17;
}

} // namespace

std::optional<size_t> Mp3EncoderTag::ffmpegNameAt(std::span<const uint8_t> bytes)
{
    const size_t searched = std::min(bytes.size(), kSearched);
    size_t frame = 0;
    while (frame + 4 <= searched && !markerOffset(bytes.data() + frame))
        ++frame;
    if (frame + 4 > searched)
        return std::nullopt;
    size_t at = frame + *markerOffset(bytes.data() + frame);
    if (at + 8 > bytes.size())
        return std::nullopt;
    const uint8_t *marker = bytes.data() + at;
    if (std::memcmp(marker, "Info", 4) != 0 && std::memcmp(marker, "Xing", 4) != 0)
        return std::nullopt;
    // The flags say which of frame count, byte count, seek table and quality follow.
    const uint32_t flags = bigEndian(marker + 4);
    at +=
        8 + (flags & 1 ? 4 : 0) + (flags & 2 ? 4 : 0) + (flags & 4 ? 100 : 0) + (flags & 8 ? 4 : 0);
    if (at + kTagBytes > bytes.size())
        return std::nullopt;
    const uint8_t *name = bytes.data() + at;
    if (std::memcmp(name, "Lavc", 4) != 0 && std::memcmp(name, "Lavf", 4) != 0)
        return std::nullopt;
    return at;
}
