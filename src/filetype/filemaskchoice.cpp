#include "filetype/filemaskchoice.h"

#include "filetype/playabletypes.h"

QString MaskForItem(int index, const QString &itemText)
{
    const std::span<const PlayableType> types = PlayableTypes();
    if (index <= 0)
        return QString::fromUtf8(types.front().mask);
    for (const PlayableType &type : types) {
        if (itemText == QString::fromUtf8(type.item))
            return QString::fromUtf8(type.mask);
    }
    return itemText;
}
