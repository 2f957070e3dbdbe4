#pragma once

#include <QString>

// The longest text of one metadata field the desktop is told, in UTF-16 units:
// more than any panel or notification shows.
inline constexpr qsizetype kDesktopTextMax = 1024;

// `text` from a stream's tags or a file's name as the desktop is told it:
// control characters (C0, DEL and C1) become spaces, so that no escape sequence
// or line break reaches a panel or a terminal, and it is cut at kDesktopTextMax,
// never inside a surrogate pair.
QString DesktopText(QString text);
