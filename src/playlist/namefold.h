#pragma once

#include <QtGlobal>

// Case folding shared by file-mask matching and the name order of the folder walk.

inline unsigned char FoldAscii(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// The case-folded form of one code point.
char32_t FoldCodePoint(char32_t c);

// Decodes the strict UTF-8 character at the start of `bytes` (at most `length`
// bytes) into `c`. Returns how many bytes it takes, or -1 when it is not valid.
qsizetype DecodeUtf8(const unsigned char *bytes, qsizetype length, char32_t &c);

// Decodes `length` bytes of strict UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF) into case-folded code points. `out` needs room for `length` code points.
// Returns how many were written, or -1 when the bytes are not valid UTF-8.
qsizetype FoldUtf8(const char *bytes, qsizetype length, char32_t *out);
