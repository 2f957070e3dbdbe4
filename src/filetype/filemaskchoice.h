#pragma once

#include <QString>

// The file mask that a choice of the file-type box stands for. `index` is the selected
// item (-1 when none is), `itemText` that item's text; text is compared exactly.
// None or the first item: the first playable type's mask ("*.mp3"); an item of a
// playable type: that type's mask ("*.mpg [demo]": "*.mpg"); AllTypesItem(): every
// playable type's mask, joined by ';'; any other item: its text unchanged.
QString MaskForItem(int index, const QString &itemText);

// The box's item after the playable types' own, which imports them all at once:
// "усі звукові [*.mp3 … *.m4a]", from the first and the last type's masks.
QString AllTypesItem();
