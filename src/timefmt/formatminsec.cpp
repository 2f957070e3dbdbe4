#include "timefmt/formatminsec.h"

#include <bit>

// The seconds are computed the way an x87 evaluation does it:
//   q = ms / 60000               rounded to a 64-bit significand, to nearest even
//   f = q - trunc(q)             exact
//   s = f * 60                   rounded to a 64-bit significand, to nearest even
//   seconds = s rounded to a whole number, halves to even
// Away from half seconds this is plain rounding; on a half second the two
// roundings decide the direction, and they depend on the size of q. The
// roundings are emulated in exact integer arithmetic so that the result does
// not depend on the width of long double on the machine at hand.

namespace {

__extension__ typedef unsigned __int128 U128;

constexpr int Significand = 64;
// ms << Scale / 60000 keeps at least 65 bits for every ms >= 1, and
// ms << Scale stays below 2^111.
constexpr int Scale = 80;

int bitLength(U128 v)
{
    const auto high = static_cast<uint64_t>(v >> 64);
    if (high != 0)
        return 128 - std::countl_zero(high);
    return 64 - std::countl_zero(static_cast<uint64_t>(v));
}

U128 lowMask(int bits)
{
    return (U128(1) << bits) - 1;
}

// Rounds v / 2^shift to a whole number, halves to even. sticky says whether a
// non-zero part lies below v (so a bit pattern that looks like a half is above it).
U128 roundShift(U128 v, int shift, bool sticky)
{
    if (shift <= 0)
        return v << -shift;
    U128 whole = v >> shift;
    const U128 rest = v & lowMask(shift);
    const U128 half = U128(1) << (shift - 1);
    if (rest > half || (rest == half && (sticky || (whole & 1) != 0)))
        ++whole;
    return whole;
}

// v with all but its top 64 significant bits rounded away, halves to even;
// the result keeps the scale of v.
U128 roundToSignificand(U128 v)
{
    const int shift = bitLength(v) - Significand;
    if (shift <= 0)
        return v;
    return roundShift(v, shift, false) << shift;
}

QString twoDigits(int64_t n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

QString FormatMinSec(int32_t ms)
{
    if (ms <= 0)
        return QStringLiteral("00:00");

    // q = ms / 60000 as n / 2^k with n of 64 significant bits.
    const U128 scaled = U128(static_cast<uint32_t>(ms)) << Scale;
    const U128 quotient = scaled / 60000;
    const bool inexact = scaled % 60000 != 0;
    const int drop = bitLength(quotient) - Significand; // >= 1 for every ms >= 1
    const U128 n = roundShift(quotient, drop, inexact);
    const int k = Scale - drop; // q = n / 2^k, k >= 48

    // The whole minutes and the exact fraction f = frac / 2^k. The
    // rounding of q moves it by far less than 1/60000, so the minutes are
    // always the exact whole minutes of ms.
    int64_t minutes = static_cast<int64_t>(n >> k);
    const U128 frac = n & lowMask(k);

    // s = f * 60 rounded to 64 significant bits (still over 2^k),
    // then to a whole second.
    const U128 s = roundToSignificand(frac * 60);
    int64_t seconds = static_cast<int64_t>(roundShift(s, k, false));

    if (seconds == 60) {
        ++minutes;
        seconds = 0;
    }
    return twoDigits(minutes) + QLatin1Char(':') + twoDigits(seconds);
}
