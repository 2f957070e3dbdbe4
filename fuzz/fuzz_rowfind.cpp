// Find as you type over any names and any text: the first line is the typed
// text, each further line a name. The row found is the first, from the top,
// whose folded text (number, ". ", name) holds the folded text, as a plain
// search of each row finds it; names that are not UTF-8 are searched too,
// and nothing is read outside the names.
#include "fuzzcheck.h"
#include "playlist/namefold.h"
#include "playlist/namelist.h"
#include "playlist/rowtextmatcher.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <QByteArray>
#include <QList>
#include <string>

namespace {

// The folded code points of `utf8`; false when it is not UTF-8.
bool folded(const QByteArray &utf8, std::u32string &out)
{
    out.assign(size_t(utf8.size()), U'\0');
    const qsizetype count = FoldUtf8(utf8.constData(), utf8.size(), out.data());
    out.resize(size_t(std::max<qsizetype>(0, count)));
    return count >= 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    QList<QByteArray> lines = input.split('\n');
    const QString text = QString::fromUtf8(lines.takeFirst());
    NameList names;
    for (const QByteArray &line : lines)
        names.append(line);

    const RowTextMatcher matcher(text);
    const std::atomic<bool> never{false};
    const qsizetype found = matcher.findFrom(names, 0, never);
    FUZZ_CHECK(found >= -1 && found < names.size());
    if (found >= 0)
        FUZZ_CHECK(matcher.rowMatches(found, names.at(found)));

    std::u32string needle;
    folded(text.toUtf8(), needle);
    qsizetype plain = -1;
    for (qsizetype row = 0; row < names.size() && plain < 0 && !needle.empty(); ++row) {
        std::u32string rowText;
        if (!folded(QByteArray::number(row + 1) + ". " + lines[row], rowText))
            return 0; // a name that is not UTF-8 has no plain folded text to compare with
        if (rowText.find(needle) != std::u32string::npos)
            plain = row;
    }
    FUZZ_CHECK(found == plain);
    return 0;
}
