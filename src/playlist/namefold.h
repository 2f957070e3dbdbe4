#pragma once

#include <QtGlobal>

// Case folding shared by file-mask matching and the name order of the folder walk.

inline unsigned char FoldAscii(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// Decodes `length` bytes of strict UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF) into case-folded code points. `out` needs room for `length` code points.
// Returns how many were written, or -1 when the bytes are not valid UTF-8.
qsizetype FoldUtf8(const char *bytes, qsizetype length, char32_t *out);
