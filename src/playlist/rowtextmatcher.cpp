#include "playlist/rowtextmatcher.h"

#include "playlist/namefold.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Bytes scanned between two looks at the stop flag: well under a millisecond.
constexpr qsizetype scanChunk = qsizetype(1) << 20;
// Rows checked between two looks at the stop flag when row numbers take part.
constexpr qsizetype rowChunk = qsizetype(1) << 16;

int encodeUtf8(char32_t c, unsigned char *out)
{
    if (c < 0x80) {
        out[0] = static_cast<unsigned char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
        out[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
        out[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<unsigned char>(0xF0 | (c >> 18));
    out[1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    return 4;
}

// Every code point whose folded form differs from itself, as (folded, original),
// ordered by the folded form: made once, on first use.
const std::vector<std::pair<char32_t, char32_t>> &unfoldings()
{
    static const std::vector<std::pair<char32_t, char32_t>> table = [] {
        std::vector<std::pair<char32_t, char32_t>> pairs;
        for (char32_t c = 0; c <= 0x10FFFF; ++c) {
            if (c == 0xD800)
                c = 0xE000; // surrogates are no characters
            const char32_t folded = FoldCodePoint(c);
            if (folded != c)
                pairs.emplace_back(folded, c);
        }
        std::sort(pairs.begin(), pairs.end());
        return pairs;
    }();
    return table;
}

// `folded` and every code point that folds to it.
std::vector<char32_t> formsOf(char32_t folded)
{
    std::vector<char32_t> forms{folded};
    const auto &table = unfoldings();
    const auto same =
        std::equal_range(table.begin(), table.end(), std::pair(folded, char32_t(0)),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
    for (auto it = same.first; it != same.second; ++it)
        forms.push_back(it->second);
    return forms;
}

void addByte(unsigned char byte, std::vector<unsigned char> &bytes, bool (&isIn)[256])
{
    if (!isIn[byte])
        bytes.push_back(byte);
    isIn[byte] = true;
}

bool isDigit(char32_t c)
{
    return c >= '0' && c <= '9';
}

// Decodes and folds the character at `at`; its length, or -1 when the bytes are
// not valid UTF-8.
qsizetype foldedAt(const unsigned char *bytes, qsizetype at, qsizetype limit, char32_t &c)
{
    if (bytes[at] < 0x80) {
        c = FoldAscii(bytes[at]);
        return 1;
    }
    const qsizetype taken = DecodeUtf8(bytes + at, limit - at, c);
    if (taken > 0)
        c = FoldCodePoint(c);
    return taken;
}

} // namespace

RowTextMatcher::RowTextMatcher(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    m_needle.resize(size_t(utf8.size()));
    const qsizetype count = FoldUtf8(utf8.constData(), utf8.size(), m_needle.data());
    m_needle.resize(size_t(std::max<qsizetype>(0, count)));
    if (m_needle.empty())
        return;
    const char32_t first = m_needle.front();
    setNumberPart();
    for (const char32_t c : formsOf(first)) {
        FirstCharForm form{};
        form.length = encodeUtf8(c, form.bytes);
        m_firstForms.push_back(form);
        addByte(form.bytes[form.length - 1], m_markers, m_isMarker);
    }
    if (m_needle.size() == 1) {
        std::fill(std::begin(m_isSecondLead), std::end(m_isSecondLead), true);
        return;
    }
    for (const char32_t c : formsOf(m_needle[1])) {
        unsigned char bytes[4];
        encodeUtf8(c, bytes);
        addByte(bytes[0], m_secondLeads, m_isSecondLead);
    }
}

void RowTextMatcher::setNumberPart()
{
    const qsizetype length = qsizetype(m_needle.size());
    const auto at = [this](qsizetype i) { return m_needle[size_t(i)]; };
    while (m_leadingDigits < length && isDigit(at(m_leadingDigits)))
        ++m_leadingDigits;
    if (m_leadingDigits == length)
        m_numberPart = NumberPart::Digits;
    else if (at(m_leadingDigits) == '.')
        // After the number's dot comes a space: ".x" can only be in a name.
        m_numberPart = m_leadingDigits + 1 == length || at(m_leadingDigits + 1) == ' '
                           ? NumberPart::DigitsThenDot
                           : NumberPart::None;
    else if (m_leadingDigits == 0 && at(0) == ' ')
        m_numberPart = NumberPart::Any;
}

qsizetype RowTextMatcher::findFrom(const NameList &names, qsizetype from,
                                   const std::atomic<bool> &stop) const
{
    const qsizetype count = names.size();
    if (from < 0 || from >= count)
        from = 0;
    const qsizetype found = findIn(names, from, count, stop);
    if (found != noRow)
        return found;
    return findIn(names, 0, from, stop);
}

qsizetype RowTextMatcher::findIn(const NameList &names, qsizetype first, qsizetype end,
                                 const std::atomic<bool> &stop) const
{
    end = std::min(end, names.size());
    if (isEmpty() || first < 0 || first >= end)
        return noRow;
    if (m_numberPart != NumberPart::None)
        return findWithNumbers(names, first, end, stop);
    return findInNames(names, first, end, stop);
}

// One pass over the names' bytes: a match can start only where the text's
// first character stands, and it counts when it ends inside the name it began in.
qsizetype RowTextMatcher::findInNames(const NameList &names, qsizetype first, qsizetype end,
                                      const std::atomic<bool> &stop) const
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(names.bytes());
    const qsizetype begin = names.beginOf(first);
    const qsizetype limit = names.endOf(end - 1);
    qsizetype position = begin;
    while (position < limit) {
        if (stop.load(std::memory_order_relaxed))
            return stopped;
        const qsizetype chunkEnd = std::min(limit, position + scanChunk);
        while (position < chunkEnd) {
            const qsizetype marker = nextMarker(bytes, position, chunkEnd);
            if (marker >= chunkEnd) {
                position = chunkEnd;
                break;
            }
            for (const FirstCharForm &form : m_firstForms) {
                const qsizetype at = marker - (form.length - 1);
                if (form.bytes[form.length - 1] != bytes[marker] || at < begin ||
                    std::memcmp(bytes + at, form.bytes, size_t(form.length)) != 0)
                    continue;
                const qsizetype matched = matchRest(bytes, at + form.length, limit, 1);
                if (matched < 0)
                    continue;
                const qsizetype row = names.nameAt(at);
                if (matched <= names.endOf(row))
                    return row;
            }
            position = marker + 1;
        }
    }
    return noRow;
}

// The first position from `from` on (before `limit`) that holds a marker byte
// followed by a byte the second character can start with; `limit` for none.
qsizetype RowTextMatcher::nextMarker(const unsigned char *bytes, qsizetype from,
                                     qsizetype limit) const
{
#if defined(__SSE2__)
    const bool pairs = !m_secondLeads.empty();
    if (m_markers.size() <= 4 && m_secondLeads.size() <= 4) {
        const auto spread = [](const std::vector<unsigned char> &values, __m128i(&out)[4]) {
            for (size_t i = 0; i < 4; ++i)
                out[i] = _mm_set1_epi8(char(values[std::min(i, values.size() - 1)]));
        };
        __m128i markers[4];
        __m128i leads[4];
        spread(m_markers, markers);
        if (pairs)
            spread(m_secondLeads, leads);
        const auto anyOf = [](__m128i block, const __m128i(&values)[4]) {
            __m128i hit = _mm_cmpeq_epi8(block, values[0]);
            for (size_t i = 1; i < 4; ++i)
                hit = _mm_or_si128(hit, _mm_cmpeq_epi8(block, values[i]));
            return hit;
        };
        // With a second character, the 17th byte of a block is read too.
        for (; from + 17 <= limit; from += 16) {
            const __m128i *at = reinterpret_cast<const __m128i *>(bytes + from);
            int mask = _mm_movemask_epi8(anyOf(_mm_loadu_si128(at), markers));
            if (mask && pairs) {
                const auto *next = reinterpret_cast<const __m128i *>(bytes + from + 1);
                mask &= _mm_movemask_epi8(anyOf(_mm_loadu_si128(next), leads));
            }
            if (mask)
                return from + __builtin_ctz(unsigned(mask));
        }
    }
#endif
    for (; from < limit; ++from)
        if (m_isMarker[bytes[from]] && (from + 1 >= limit || m_isSecondLead[bytes[from + 1]]))
            return from;
    return limit;
}

// Where the match of the text's characters from `from` on, starting at byte
// `at`, ends; -1 when the bytes there do not spell them.
qsizetype RowTextMatcher::matchRest(const unsigned char *bytes, qsizetype at, qsizetype limit,
                                    size_t from) const
{
    for (size_t i = from; i < m_needle.size(); ++i) {
        if (at >= limit)
            return -1;
        char32_t c;
        const qsizetype taken = foldedAt(bytes, at, limit, c);
        if (taken < 0 || c != m_needle[i])
            return -1;
        at += taken;
    }
    return at;
}

// A text that may start in a row's number: the rows before the first whose
// name holds it are tried by their numbers.
qsizetype RowTextMatcher::findWithNumbers(const NameList &names, qsizetype first, qsizetype end,
                                          const std::atomic<bool> &stop) const
{
    const qsizetype inName = findInNames(names, first, end, stop);
    if (inName == stopped)
        return stopped;
    const qsizetype inNumber = findInNumbers(names, first, inName == noRow ? end : inName, stop);
    return inNumber == noRow ? inName : inNumber;
}

qsizetype RowTextMatcher::findInNumbers(const NameList &names, qsizetype first, qsizetype last,
                                        const std::atomic<bool> &stop) const
{
    switch (m_numberPart) {
    case NumberPart::None:
        return noRow;
    case NumberPart::Digits:
        return findNumberContaining(first, last);
    case NumberPart::DigitsThenDot:
        if (m_leadingDigits > 0)
            return findNumberEnding(names, first, last, stop);
        break;
    case NumberPart::Any:
        break;
    }
    for (qsizetype row = first; row < last; ++row) {
        if ((row - first) % rowChunk == 0 && stop.load(std::memory_order_relaxed))
            return stopped;
        if (numberMatches(row, names.at(row)))
            return row;
    }
    return noRow;
}

// The first row in [first, last) whose number holds the text's digits, worked
// out rather than looked for: for each place the digits can stand in a number
// (so many places from its end), the first number from first + 1 on that has
// them there.
qsizetype RowTextMatcher::findNumberContaining(qsizetype first, qsizetype last) const
{
    // Row numbers have at most 10 digits (rows are counted in an int).
    constexpr qsizetype maxDigits = 11;
    const qsizetype length = qsizetype(m_needle.size());
    if (length > maxDigits)
        return noRow;
    qsizetype digits = 0;
    for (const char32_t c : m_needle)
        digits = digits * 10 + qsizetype(c - '0');
    const bool leadingZero = m_needle.front() == '0';
    qsizetype best = std::numeric_limits<qsizetype>::max();
    qsizetype below = 1; // 10^place
    for (qsizetype place = 0; place + length <= maxDigits; ++place, below *= 10) {
        qsizetype span = below; // 10^(place + length)
        for (qsizetype i = 0; i < length; ++i)
            span *= 10;
        // With a leading zero the digits cannot begin the number.
        const qsizetype from = std::max(first + 1, leadingZero ? span : qsizetype(0));
        qsizetype start = from / span * span + digits * below;
        if (start + below - 1 < from)
            start += span;
        best = std::min(best, std::max(start, from));
    }
    return best <= last ? best - 1 : noRow;
}

// The text's digits end the number: only the numbers that end in them, one in
// every 10^digits, are tried.
qsizetype RowTextMatcher::findNumberEnding(const NameList &names, qsizetype first, qsizetype last,
                                           const std::atomic<bool> &stop) const
{
    if (m_leadingDigits > 18)
        return noRow; // no row number is that long
    qsizetype step = 1;
    qsizetype tail = 0;
    for (qsizetype i = 0; i < m_leadingDigits; ++i) {
        step *= 10;
        tail = tail * 10 + qsizetype(m_needle[size_t(i)] - '0');
    }
    // The first number from first + 1 on that ends in `tail`; numberMatches()
    // sees to a number shorter than the digits (tail "05" is not in 5).
    qsizetype number = first + 1 - (first + 1) % step + tail;
    if (number < first + 1)
        number += step;
    for (qsizetype tried = 0; number <= last; number += step, ++tried) {
        if (tried % rowChunk == 0 && stop.load(std::memory_order_relaxed))
            return stopped;
        if (numberMatches(number - 1, names.at(number - 1)))
            return number - 1;
    }
    return noRow;
}

bool RowTextMatcher::rowMatches(qsizetype row, QByteArrayView name) const
{
    if (isEmpty())
        return false;
    if (m_numberPart != NumberPart::None && numberMatches(row, name))
        return true;
    NameList one;
    one.append(name);
    const std::atomic<bool> never{false};
    return findInNames(one, 0, 1, never) == 0;
}

// Whether the text starts inside "<row + 1>. " and, where it runs past it, the
// name begins with the rest.
bool RowTextMatcher::numberMatches(qsizetype row, QByteArrayView name) const
{
    char number[24];
    char *numberEnd = std::to_chars(number, number + 20, row + 1).ptr;
    *numberEnd++ = '.';
    *numberEnd++ = ' ';
    const qsizetype length = numberEnd - number;
    const auto *nameBytes = reinterpret_cast<const unsigned char *>(name.data());
    for (qsizetype start = 0; start < length; ++start) {
        size_t matched = 0;
        while (matched < m_needle.size() && start + qsizetype(matched) < length &&
               m_needle[matched] == char32_t(number[start + qsizetype(matched)]))
            ++matched;
        if (matched == m_needle.size())
            return true;
        if (start + qsizetype(matched) < length)
            continue;
        if (matchRest(nameBytes, 0, name.size(), matched) >= 0)
            return true;
    }
    return false;
}
