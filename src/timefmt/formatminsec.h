#pragma once

#include <cstdint>
#include <QString>

// Milliseconds as "MM:SS": at least two digits of whole minutes (more when the
// time reaches 100 minutes), a colon, two digits of seconds. Seconds are
// rounded to the nearest whole second; a time exactly on a half second rounds
// the way an 80-bit extended-precision evaluation of ms / 60000 does (see the
// source). Seconds that round to 60 carry into the minutes. Negative input
// gives "00:00".
QString FormatMinSec(int32_t ms);
