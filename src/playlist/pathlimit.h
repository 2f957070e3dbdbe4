#pragma once

#include <climits>
#include <QtGlobal>

// The longest path the system opens: PATH_MAX counts the terminating NUL. A
// longer entry names no file that can be played, and only costs time and
// memory in every load and repaint after it.
inline constexpr qsizetype kMaxPathBytes = PATH_MAX - 1;
