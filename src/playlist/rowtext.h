#pragma once

#include <QByteArrayView>
#include <QString>

// The longest name a row shows whole, in bytes: more than the widest list shows.
inline constexpr qsizetype kRowNameMaxBytes = 512;

// The name shown for a playlist line: the text after its last '/', or the
// whole line when it has none.
QByteArrayView RowName(QByteArrayView line);

// Whether `path` holds a '\n' or '\r': such a path cannot be a line of a playlist.
inline bool HoldsLineBreak(QByteArrayView path)
{
    return path.contains('\n') || path.contains('\r');
}

// The text of row `index` (0-based): its number from 1, ". ", and the name,
// decoded for display only. A name longer than kRowNameMaxBytes is shown as
// its start, an ellipsis and its end. A character that would draw nothing or
// reorder the name (a right-to-left override, a zero-width space, a control
// code) is shown as its code point, "⟨U+202E⟩".
QString RowText(qsizetype index, QByteArrayView name);
