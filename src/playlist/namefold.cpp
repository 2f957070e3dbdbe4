/*
 * Turns UTF-8 bytes into case-folded code points, one character at a time. FoldUtf8 folds ASCII
 * bytes directly and passes the rest through DecodeUtf8, then FoldCodePoint. One malformed
 * character fails the whole call, though `out` already holds the code points before it.
 */
#include "playlist/namefold.h"

#include <QChar>

namespace {

bool isContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

} // namespace

char32_t FoldCodePoint(char32_t c)
{
    if (c < 0x80)
        return FoldAscii(static_cast<unsigned char>(c));
    return QChar::toCaseFolded(c);
}

qsizetype DecodeUtf8(const unsigned char *s, qsizetype length, char32_t &c)
{
    // Read before `length` is looked at, so the caller must have at least one byte left.
    const unsigned char b = s[0];
    if (b < 0x80) {
        c = b;
        return 1;
    }
    // C0 and C1 could only begin overlong forms of ASCII, and 80..BF are continuation bytes: none
    // starts a character.
    if (b >= 0xC2 && b <= 0xDF) {
        if (length < 2 || !isContinuation(s[1]))
            return -1;
        c = (char32_t(b & 0x1F) << 6) | (s[1] & 0x3F);
        return 2;
    }
    if (b >= 0xE0 && b <= 0xEF) {
        if (length < 3 || !isContinuation(s[1]) || !isContinuation(s[2]))
            return -1;
        // E0 needs A0..BF next (no overlong form), ED needs 80..9F (no surrogates).
        if ((b == 0xE0 && s[1] < 0xA0) || (b == 0xED && s[1] > 0x9F))
            return -1;
        // E2 82 AC gives 2, 02 and 2C, which join to U+20AC.
        c = (char32_t(b & 0x0F) << 12) | (char32_t(s[1] & 0x3F) << 6) | (s[2] & 0x3F);
        return 3;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        if (length < 4 || !isContinuation(s[1]) || !isContinuation(s[2]) || !isContinuation(s[3]))
            return -1;
        // F0 needs 90..BF next (no overlong form), F4 needs 80..8F (nothing past U+10FFFF).
        if ((b == 0xF0 && s[1] < 0x90) || (b == 0xF4 && s[1] > 0x8F))
            return -1;
        c = (char32_t(b & 0x07) << 18) | (char32_t(s[1] & 0x3F) << 12) |
            (char32_t(s[2] & 0x3F) << 6) | (s[3] & 0x3F);
        return 4;
    }
    return -1;
}

qsizetype FoldUtf8(const char *bytes, qsizetype length, char32_t *out)
{
    const auto *s = reinterpret_cast<const unsigned char *>(bytes);
    qsizetype written = 0;
    qsizetype i = 0;
    while (i < length) {
        const unsigned char b = s[i];
        if (b < 0x80) {
            out[written++] = FoldAscii(b);
            ++i;
            continue;
        }
        char32_t c;
        const qsizetype taken = DecodeUtf8(s + i, length - i, c);
        if (taken < 0)
            return -1;
        // One code point per character of one or more bytes: `written` cannot pass `i`, so
        // `length` slots are enough.
        out[written++] = FoldCodePoint(c);
        i += taken;
    }
    return written;
}
