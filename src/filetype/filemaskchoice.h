#pragma once

#include <QString>

// The file mask that a choice of the file-type box stands for. `index` is the selected
// item (-1 when none is), `itemText` that item's text; text is compared exactly.
// None or the first item: "*.mp3"; "*.mpg [demo]": "*.mpg"; "*.wav [demo]": "*.wav";
// any other item: its text unchanged.
QString MaskForItem(int index, const QString &itemText);
