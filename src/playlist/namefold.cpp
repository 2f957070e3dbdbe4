/*
 * Decodes and folds UTF-8 in one forward pass: the lead byte picks the sequence length, and the
 * continuation bytes are checked before their bits are combined. ASCII takes a shortcut past
 * foldCodePoint(). The first malformed sequence ends the pass with -1, leaving in `out` whatever
 * was written before it.
 */
#include "playlist/namefold.h"

#include <QChar>

namespace {

bool isContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

char32_t foldCodePoint(char32_t c)
{
    if (c < 0x80)
        return FoldAscii(static_cast<unsigned char>(c));
    return QChar::toCaseFolded(c);
}

} // namespace

qsizetype FoldUtf8(const char *bytes, qsizetype length, char32_t *out)
{
    const auto *s = reinterpret_cast<const unsigned char *>(bytes);
    qsizetype written = 0;
    qsizetype i = 0;
    while (i < length) {
        const unsigned char b = s[i];
        char32_t c;
        if (b < 0x80) {
            out[written++] = FoldAscii(b);
            ++i;
            continue;
        }
        // C0 and C1 could only begin overlong forms of ASCII, so two-byte leads start at C2.
        if (b >= 0xC2 && b <= 0xDF) {
            // The length is tested first, so a sequence cut short is never read past the end.
            if (length - i < 2 || !isContinuation(s[i + 1]))
                return -1;
            // D0 96 gives (0x10 << 6) | 0x16 = U+0416, which folds to U+0436.
            c = (char32_t(b & 0x1F) << 6) | (s[i + 1] & 0x3F);
            i += 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            if (length - i < 3 || !isContinuation(s[i + 1]) || !isContinuation(s[i + 2]))
                return -1;
            // E0 needs A0..BF next (no overlong form), ED needs 80..9F (no surrogates).
            if ((b == 0xE0 && s[i + 1] < 0xA0) || (b == 0xED && s[i + 1] > 0x9F))
                return -1;
            c = (char32_t(b & 0x0F) << 12) | (char32_t(s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
            i += 3;
        } else if (b >= 0xF0 && b <= 0xF4) {
            if (length - i < 4 || !isContinuation(s[i + 1]) || !isContinuation(s[i + 2]) ||
                !isContinuation(s[i + 3]))
                return -1;
            // F0 needs 90..BF next (no overlong form), F4 needs 80..8F (nothing past U+10FFFF).
            if ((b == 0xF0 && s[i + 1] < 0x90) || (b == 0xF4 && s[i + 1] > 0x8F))
                return -1;
            c = (char32_t(b & 0x07) << 18) | (char32_t(s[i + 1] & 0x3F) << 12) |
                (char32_t(s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F);
            i += 4;
        } else {
            return -1;
        }
        // One code point in gives one out, so `length` slots always suffice.
        out[written++] = foldCodePoint(c);
    }
    return written;
}
