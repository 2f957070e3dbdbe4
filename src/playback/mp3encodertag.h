#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

// The Info (or Xing) header in an mp3's first frame and the encoder's tag
// after it. The tag records how many samples of silence the encoder put
// before and after the sound. LAME names itself there ("LAME3.100"); ffmpeg
// writes the same tag under its own name ("Lavc59.37", "Lavf59.27"), and
// GStreamer's mp3 parser trims the silence only after the name LAME.
// Renaming ffmpeg's tag lets the parser trim its files the same way.
class Mp3EncoderTag {
public:
    // Where ffmpeg's name starts, when `bytes` begin with the first frame
    // (anything before its first frame header is skipped) and hold its header
    // and tag whole; nothing otherwise.
    static std::optional<size_t> ffmpegNameAt(std::span<const uint8_t> bytes);
    // What LAME writes in its place, as long as ffmpeg's prefix ("Lavc").
    static constexpr char kLameName[] = "LAME";

    // Where the header's frame count starts, when it counts more frames than
    // `streamBytes` of audio can hold (an encoder that never filled it in
    // leaves 0xffffffff there, some 31,000 hours). The parser takes the
    // count for the stream's length, and one of 0 for none, so zeros written
    // there make it estimate the length from the bit rate instead. Nothing
    // when the count is missing, zero or possible, or `streamBytes` is 0 (not known).
    static std::optional<size_t> impossibleFrameCountAt(std::span<const uint8_t> bytes,
                                                        uint64_t streamBytes);
};
