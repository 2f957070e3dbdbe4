#include "playlist/nameorder.h"

#include "playlist/foldedname.h"
#include "playlist/namefold.h"

#include <array>

namespace {

// A weight is the folded code point times four; the low two bits place letters that
// Unicode keeps outside the basic Cyrillic block right after the letter they follow
// in the alphabet.
constexpr uint32_t weight(char32_t c, uint32_t after = 0)
{
    return (uint32_t(c) << 2) | after;
}

uint32_t weightOf(char32_t c)
{
    switch (c) {
    case U'ґ':
        return weight(U'г', 1);
    case U'є':
        return weight(U'е', 1);
    case U'ё':
        return weight(U'е', 2);
    case U'і':
        return weight(U'и', 1);
    case U'ї':
        return weight(U'и', 2);
    case U'ў':
        return weight(U'у', 1);
    default:
        return weight(c);
    }
}

bool isDigit(uint32_t w)
{
    return w >= weight(U'0') && w <= weight(U'9') && (w & 3) == 0;
}

} // namespace

void AppendNameSortKey(const char *name, qsizetype length, std::vector<uint32_t> &key)
{
    const size_t start = key.size();
    key.resize(start + size_t(length));
    uint32_t *out = key.data() + start;

    const FoldedName folded(name, length);
    if (!folded.isValid()) {
        for (qsizetype i = 0; i < length; ++i)
            out[i] = weight(FoldAscii(static_cast<unsigned char>(name[i])));
        return;
    }
    for (qsizetype i = 0; i < folded.size(); ++i)
        out[i] = weightOf(folded.data()[i]);
    key.resize(start + size_t(folded.size()));
}

int CompareNameSortKeys(const uint32_t *a, qsizetype aLength, const uint32_t *b, qsizetype bLength)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < aLength && j < bLength) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            // Compare the two numbers by value: drop leading zeros, then the longer run
            // is the larger number, and runs of equal length compare digit by digit.
            while (i < aLength && a[i] == weight(U'0'))
                ++i;
            while (j < bLength && b[j] == weight(U'0'))
                ++j;
            qsizetype aEnd = i;
            while (aEnd < aLength && isDigit(a[aEnd]))
                ++aEnd;
            qsizetype bEnd = j;
            while (bEnd < bLength && isDigit(b[bEnd]))
                ++bEnd;
            if (aEnd - i != bEnd - j)
                return aEnd - i < bEnd - j ? -1 : 1;
            for (; i < aEnd; ++i, ++j) {
                if (a[i] != b[j])
                    return a[i] < b[j] ? -1 : 1;
            }
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j] ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < aLength)
        return 1;
    if (j < bLength)
        return -1;
    return 0;
}
