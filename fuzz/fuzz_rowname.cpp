// The row name and row text of any line: the name is the line's end after its
// last '/', and the text is the number, ". " and the decoded name, cut around
// an ellipsis when it is long.
#include "fuzzcheck.h"
#include "playlist/rowtext.h"

#include <cstdint>
#include <cstring>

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
    if (name.size() <= kRowNameMaxBytes) {
        FUZZ_CHECK(text.mid(number.size()) == QString::fromUtf8(name));
    } else {
        // Cut around an ellipsis: never more characters than the bytes kept.
        FUZZ_CHECK(text.size() - number.size() <= kRowNameMaxBytes);
        FUZZ_CHECK(text.contains(QChar(0x2026)));
    }
    return 0;
}
