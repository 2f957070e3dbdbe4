#include "playlist/rowtext.h"

#include <cstring>

namespace {

bool isContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

} // namespace

QByteArrayView RowName(QByteArrayView line)
{
    // memrchr: this runs once per line of the playlist at every load.
    const auto *slash = static_cast<const char *>(::memrchr(line.data(), '/', size_t(line.size())));
    return slash ? line.sliced(slash + 1 - line.data()) : line;
}

// A longer name keeps its start and its end (where the extension is) around an
// ellipsis: only so many bytes are decoded, and the row's layout never sees more.
// Cuts fall on UTF-8 character starts, so no character is torn.
QString RowText(qsizetype index, QByteArrayView name)
{
    const QString number = QString::number(index + 1) + QStringLiteral(". ");
    if (name.size() <= kRowNameMaxBytes)
        return number + QString::fromUtf8(name);
    qsizetype head = kRowNameMaxBytes / 2;
    while (head > 0 && isContinuationByte(name[head]))
        --head;
    qsizetype tail = name.size() - (kRowNameMaxBytes - kRowNameMaxBytes / 2 - 1);
    while (tail < name.size() && isContinuationByte(name[tail]))
        ++tail;
    return number + QString::fromUtf8(name.first(head)) + QChar(0x2026) +
           QString::fromUtf8(name.sliced(tail));
}
