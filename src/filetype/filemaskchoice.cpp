/*
 * Turns box items into masks; the first is answered by position alone, whatever its text.
 */
#include "filetype/filemaskchoice.h"

QString MaskForItem(int index, const QString &itemText)
{
    if (index <= 0)
        return QStringLiteral("*.mp3");
    if (itemText == QStringLiteral("*.mpg [demo]"))
        return QStringLiteral("*.mpg");
    if (itemText == QStringLiteral("*.wav [demo]"))
        return QStringLiteral("*.wav");
    return itemText;
}
