#include "playlist/rowtext.h"

QByteArrayView RowName(QByteArrayView line)
{
    const qsizetype slash = line.lastIndexOf('/');
    return slash < 0 ? line : line.sliced(slash + 1);
}

QString RowText(qsizetype index, QByteArrayView name)
{
    return QString::number(index + 1) + QStringLiteral(". ") + QString::fromUtf8(name);
}
