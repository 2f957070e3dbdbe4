// The row name and row text of any line: the name is the line's end after its
// last '/', and the text is the number, ". " and the decoded name, cut around
// an ellipsis when it is long.
#include "fuzzcheck.h"
#include "playlist/rowtext.h"

#include <cstdint>
#include <cstring>
#include <QList>

namespace {

bool containsHidden(const QString &text)
{
    for (const uint code : text.toUcs4()) {
        switch (QChar::category(code)) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            return true;
        default:
            break;
        }
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView line(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArrayView name = RowName(line);

    // A view of the line's own end: same bytes, nothing copied.
    FUZZ_CHECK(name.size() <= line.size());
    const qsizetype cut = line.size() - name.size();
    FUZZ_CHECK(name.data() == line.data() + cut);
    FUZZ_CHECK(!name.contains('/'));
    if (cut == 0)
        FUZZ_CHECK(!line.contains('/'));
    else
        FUZZ_CHECK(line[cut - 1] == '/');

    qsizetype index = 0;
    if (size >= 4) {
        uint32_t raw;
        std::memcpy(&raw, data, sizeof raw);
        index = qsizetype(raw);
    }
    const QString text = RowText(index, name);
    const QString number = QString::number(index + 1) + QStringLiteral(". ");
    FUZZ_CHECK(text.startsWith(number));
    // Nothing in a row draws nothing or turns the text around: such characters
    // are written out as "⟨U+XXXX⟩", at most 8 characters for each byte.
    const QString shown = text.mid(number.size());
    FUZZ_CHECK(!containsHidden(shown));
    const QString decoded = QString::fromUtf8(name);
    if (name.size() <= kRowNameMaxBytes) {
        if (!containsHidden(decoded))
            FUZZ_CHECK(shown == decoded);
        else
            FUZZ_CHECK(shown.contains(QStringLiteral("\u27E8U+")));
    } else {
        // Cut around an ellipsis: never more characters than the bytes kept,
        // each shown as at most one written-out code point.
        FUZZ_CHECK(shown.size() <= 8 * kRowNameMaxBytes + 1);
        FUZZ_CHECK(shown.contains(QChar(0x2026)));
    }
    return 0;
}
