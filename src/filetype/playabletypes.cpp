/*
 * Takes what follows the last dot of the name and looks it up in a fixed list.
 */
#include "filetype/playabletypes.h"

#include <algorithm>
#include <array>

bool IsPlayableFileName(QByteArrayView name)
{
    static constexpr std::array<QByteArrayView, 8> extensions{"mp3",  "wma", "wav",  "mpg",
                                                              "flac", "ogg", "opus", "m4a"};
    const qsizetype dot = name.lastIndexOf('.');
    // A dot before the last slash belongs to a folder: "a.mp3/song" has no extension.
    if (dot < 0 || name.lastIndexOf('/') > dot)
        return false;
    const QByteArrayView extension = name.sliced(dot + 1);
    return std::ranges::any_of(extensions, [&](QByteArrayView known) {
        return extension.compare(known, Qt::CaseInsensitive) == 0;
    });
}
