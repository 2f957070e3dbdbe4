#include "playlist/filemask.h"

#include "playlist/foldedname.h"
#include "playlist/namefold.h"

#include <array>
#include <QList>

namespace {

// Wildcard match with one remembered star: on a mismatch the last star takes one more
// character and matching resumes after it. Each star only ever moves forward, so this is
// linear for the usual one-star masks and never exponential.
template <typename Unit, typename Fold>
bool wildcardMatch(const Unit *pattern, qsizetype patternLength, const Unit *name,
                   qsizetype nameLength, Fold fold)
{
    qsizetype p = 0;
    qsizetype n = 0;
    qsizetype starPattern = -1;
    qsizetype starName = 0;
    while (n < nameLength) {
        if (p < patternLength && pattern[p] == Unit('*')) {
            starPattern = ++p;
            starName = n;
        } else if (p < patternLength && (pattern[p] == Unit('?') || pattern[p] == fold(name[n]))) {
            ++p;
            ++n;
        } else if (starPattern >= 0) {
            p = starPattern;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (p < patternLength && pattern[p] == Unit('*'))
        ++p;
    return p == patternLength;
}

bool isAscii(const char *bytes, qsizetype length)
{
    for (qsizetype i = 0; i < length; ++i) {
        if (static_cast<unsigned char>(bytes[i]) >= 0x80)
            return false;
    }
    return true;
}

} // namespace

FileMask::FileMask(const QByteArray &pattern) : m_pattern(pattern)
{
    if (pattern.contains(';')) {
        for (const QByteArray &alternative : pattern.split(';'))
            m_alternatives.emplace_back(alternative);
        return;
    }
    m_bytes.resize(pattern.size());
    for (qsizetype i = 0; i < pattern.size(); ++i)
        m_bytes[i] = char(FoldAscii(static_cast<unsigned char>(pattern[i])));
    m_asciiOnly = isAscii(pattern.constData(), pattern.size());

    m_chars.resize(pattern.size());
    const qsizetype count = FoldUtf8(pattern.constData(), pattern.size(), m_chars.data());
    m_chars.resize(count < 0 ? 0 : count);
}

bool FileMask::matches(const char *name, qsizetype length) const
{
    if (m_pattern.isEmpty())
        return false;
    if (!m_alternatives.empty()) {
        for (const FileMask &alternative : m_alternatives)
            if (alternative.matches(name, length))
                return true;
        return false;
    }

    const auto foldByte = [](unsigned char c) { return FoldAscii(c); };
    const auto *nameBytes = reinterpret_cast<const unsigned char *>(name);
    const auto *maskBytes = reinterpret_cast<const unsigned char *>(m_bytes.constData());

    // Both plain ASCII: bytes are characters and ASCII folding is the whole of case folding.
    const bool nameAscii = isAscii(name, length);
    if (nameAscii && m_asciiOnly)
        return wildcardMatch(maskBytes, m_bytes.size(), nameBytes, length, foldByte);

    if (!m_chars.empty()) {
        const FoldedName folded(name, length);
        if (folded.isValid()) {
            return wildcardMatch(m_chars.data(), qsizetype(m_chars.size()), folded.data(),
                                 folded.size(), [](char32_t c) { return c; });
        }
    }
    // The name (or the mask) is not valid UTF-8: compare bytes.
    return wildcardMatch(maskBytes, m_bytes.size(), nameBytes, length, foldByte);
}
