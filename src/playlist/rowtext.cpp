#include "playlist/rowtext.h"

#include <cstring>

QByteArrayView RowName(QByteArrayView line)
{
    // memrchr: this runs once per line of the playlist at every load.
    const auto *slash = static_cast<const char *>(::memrchr(line.data(), '/', size_t(line.size())));
    return slash ? line.sliced(slash + 1 - line.data()) : line;
}

QString RowText(qsizetype index, QByteArrayView name)
{
    return QString::number(index + 1) + QStringLiteral(". ") + QString::fromUtf8(name);
}
