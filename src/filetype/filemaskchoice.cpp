/*
 * Builds the item text and the masks from the PlayableTypes() table, so the box and the import
 * agree as long as its items come from there too.
 */
#include "filetype/filemaskchoice.h"

#include "filetype/playabletypes.h"

#include <QStringList>

namespace {

QString allTypesMask()
{
    QStringList masks;
    for (const PlayableType &type : PlayableTypes())
        masks << QString::fromUtf8(type.mask);
    return masks.join(QLatin1Char(';'));
}

} // namespace

QString AllTypesItem()
{
    const std::span<const PlayableType> types = PlayableTypes();
    // Needs a table with at least one row, as front() and back() do.
    return QStringLiteral("усі звукові [%1 … %2]")
        .arg(QString::fromUtf8(types.front().mask), QString::fromUtf8(types.back().mask));
}

QString MaskForItem(int index, const QString &itemText)
{
    const std::span<const PlayableType> types = PlayableTypes();
    // Catches -1 as well, whatever the text: the fallback is the first mask.
    if (index <= 0)
        return QString::fromUtf8(types.front().mask);
    if (itemText == AllTypesItem())
        return allTypesMask();
    for (const PlayableType &type : types) {
        if (itemText == QString::fromUtf8(type.item))
            return QString::fromUtf8(type.mask);
    }
    return itemText;
}
