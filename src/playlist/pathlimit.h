#pragma once

#include <climits>
#include <QtGlobal>

// The longest path the system opens: PATH_MAX counts the terminating NUL. A
// longer entry names no file that can be played, and only costs time and
// memory in every load and repaint after it.
inline constexpr qsizetype kMaxPathBytes = PATH_MAX - 1;

// The most of one playlist line that is read: the longest path, a '\r' before
// its line end, and one byte more, so that a longer line still reads as too
// long to be a path. The rest of such a line is skipped unread into memory.
inline constexpr qsizetype kLongestLineKept = kMaxPathBytes + 2;
