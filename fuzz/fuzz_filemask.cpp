// The file-mask matcher against a plain reference: the input is a mask, a NUL
// byte and a name. The reference decodes with Qt's UTF-8 decoder and matches
// by dynamic programming over the whole table, so it shares neither the
// decoder nor the star-backtracking of the matcher under test.
#include "fuzzcheck.h"
#include "playlist/filemask.h"

#include <cstdint>
#include <optional>
#include <QList>
#include <QStringDecoder>
#include <vector>

namespace {

// Strict UTF-8 to case-folded code points; nothing when the bytes are not UTF-8.
std::optional<std::vector<char32_t>> foldedCodePoints(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    const QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    std::vector<char32_t> units;
    for (const char32_t c : text.toUcs4())
        units.push_back(QChar::toCaseFolded(c));
    return units;
}

std::vector<char32_t> foldedBytes(const QByteArray &bytes)
{
    std::vector<char32_t> units;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        units.push_back(b >= 'A' && b <= 'Z' ? b + ('a' - 'A') : b);
    }
    return units;
}

// matches[j]: the pattern read so far matches the first j units of the name.
bool wildcardMatches(const std::vector<char32_t> &pattern, const std::vector<char32_t> &name)
{
    std::vector<bool> matches(name.size() + 1, false);
    matches[0] = true;
    for (const char32_t p : pattern) {
        std::vector<bool> next(name.size() + 1, false);
        for (size_t j = 0; j <= name.size(); ++j) {
            if (p == U'*')
                next[j] = matches[j] || (j > 0 && next[j - 1]);
            else if (j > 0)
                next[j] = matches[j - 1] && (p == U'?' || p == name[j - 1]);
        }
        matches = std::move(next);
    }
    return matches[name.size()];
}

bool referenceMatches(const QByteArray &mask, const QByteArray &name)
{
    if (mask.isEmpty())
        return false;
    // Patterns joined by ';': any one of them, each on its own.
    if (mask.contains(';')) {
        for (const QByteArray &part : mask.split(';'))
            if (referenceMatches(part, name))
                return true;
        return false;
    }
    const auto maskChars = foldedCodePoints(mask);
    const auto nameChars = foldedCodePoints(name);
    if (maskChars && nameChars)
        return wildcardMatches(*maskChars, *nameChars);
    return wildcardMatches(foldedBytes(mask), foldedBytes(name));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The reference costs mask length times name length.
    if (size > 2048)
        return 0;
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype split = input.indexOf('\0');
    const QByteArray mask = split < 0 ? input : input.first(split);
    const QByteArray name = split < 0 ? QByteArray() : input.sliced(split + 1);

    const FileMask prepared(mask);
    const bool matched = prepared.matches(name);
    FUZZ_CHECK(matched == referenceMatches(mask, name));
    FUZZ_CHECK(matched == FileMask(mask).matches(name));
    // A prepared mask keeps no state between names.
    FUZZ_CHECK(prepared.matches(mask) == referenceMatches(mask, mask));
    FUZZ_CHECK(prepared.matches(name) == matched);
    return 0;
}
