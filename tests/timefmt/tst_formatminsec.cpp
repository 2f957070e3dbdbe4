/*
 * Checks FormatMinSec in two ways: against a table of fixed answers, and over long ranges against
 * a reference computed in x87 extended precision. The range tests take their rows as from, to and
 * step and hand them to one shared comparison, which skips where long double has another format.
 * The table needs no such reference, so it is checked on every platform.
 */
#include "timefmt/formatminsec.h"

#include <cmath>
#include <limits>
#include <QtTest>

class TestFormatMinSec : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void format_data();
    void format();
    void halfSecondsMatchExtendedPrecision_data();
    void halfSecondsMatchExtendedPrecision();
    void everyMillisecondMatchesExtendedPrecision_data();
    void everyMillisecondMatchesExtendedPrecision();
};

namespace {

constexpr int32_t Minute = 60000;

// The same computation carried out in x87 extended precision, where long
// double has a 64-bit significand; volatile keeps each step rounded to it.
[[maybe_unused]] QString extendedReference(int32_t ms)
{
    // Negative lengths show as zero instead of with a minus sign.
    if (ms < 0)
        return QStringLiteral("00:00");
    // For 65000 ms the quotient is about 1.0833: the whole part gives 1 minute and the rest times
    // 60 gives 5 seconds.
    volatile long double q = static_cast<long double>(ms) / 60000.0L;
    const long double whole = std::trunc(q);
    volatile long double seconds = (q - whole) * 60.0L;
    auto minutes = static_cast<long long>(whole);
    auto secs = static_cast<long long>(std::nearbyint(seconds)); // default mode: halves to even
    // Rounding can reach a full minute: 59600 ms gives 59.6 s, rounded to 60, which has to read
    // 01:00 and not 00:60.
    if (secs == 60) {
        ++minutes;
        secs = 0;
    }
    // Two digits are a minimum width, so 100 minutes keep all three.
    return QStringLiteral("%1:%2")
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(secs, 2, 10, QLatin1Char('0'));
}

void addRangeColumns()
{
    QTest::addColumn<int32_t>("from");
    QTest::addColumn<int32_t>("to"); // inclusive
    QTest::addColumn<int32_t>("step");
}

void addHalfSecondRanges()
{
    addRangeColumns();
    for (int hour = 0; hour < 4; ++hour) {
        const int32_t start = hour * 60 * Minute;
        // Each row covers one hour: from its first half second, every full second further, 3600
        // values in all.
        QTest::addRow("half seconds, hour %d", hour) << start + 500 << start + 60 * Minute << 1000;
    }
    QTest::newRow("half seconds, 100 min and on") << 100 * Minute + 500 << 130 * Minute << 1000;
    QTest::newRow("half seconds, 10000 min and on")
        << 10000 * Minute + 500 << 10030 * Minute << 1000;
    QTest::newRow("half seconds, top of range")
        << std::numeric_limits<int32_t>::max() - 3'600'000 + 500
        << std::numeric_limits<int32_t>::max() << 1000;
}

void compareRange(int32_t from, int32_t to, int32_t step)
{
    // With another significand the reference would round differently on half seconds, and
    // mismatches would say nothing about FormatMinSec.
    if constexpr (std::numeric_limits<long double>::digits == 64) {
        int checked = 0;
        // The counter is 64 bits wide because some ranges end at the largest int32_t, where adding
        // the step would overflow a 32-bit one.
        for (int64_t ms = from; ms <= to; ms += step) {
            const auto value = static_cast<int32_t>(ms);
            const QString expected = extendedReference(value);
            // QFAIL returns from this helper only, so callers should have nothing left to do after
            // it.
            if (FormatMinSec(value) != expected)
                QFAIL(qPrintable(QStringLiteral("%1 ms: got %2, expected %3")
                                     .arg(value)
                                     .arg(FormatMinSec(value), expected)));
            ++checked;
        }
        // An empty range would otherwise pass without comparing anything.
        QVERIFY(checked > 0);
    } else {
        Q_UNUSED(from);
        Q_UNUSED(to);
        Q_UNUSED(step);
        QSKIP("long double is not x87 extended precision here; no reference to compare with");
    }
}

} // namespace

void TestFormatMinSec::format_data()
{
    QTest::addColumn<int32_t>("ms");
    QTest::addColumn<QString>("expected");

    QTest::newRow("zero") << 0 << "00:00";
    QTest::newRow("5 s") << 5000 << "00:05";
    QTest::newRow("65 s") << 65000 << "01:05";
    QTest::newRow("10 min") << 10 * Minute << "10:00";
    QTest::newRow("12 min 34.999 s rounds up") << 12 * Minute + 34999 << "12:35";
    QTest::newRow("12 min 34.499 s rounds down") << 12 * Minute + 34499 << "12:34";

    // On a half second the direction follows from ms / 60000 and the
    // remainder times 60 each rounded to a 64-bit significand.
    QTest::newRow("0.5 s") << 500 << "00:00";
    // An exact half goes to the even second: 1.5 and 2.5 both give 2.
    QTest::newRow("1.5 s") << 1500 << "00:02";
    QTest::newRow("2.5 s") << 2500 << "00:02";
    QTest::newRow("1 min 0.5 s") << Minute + 500 << "01:00";
    // Halves to even alone would give 02:00. The quotient's rounding leaves the remainder slightly
    // above half a second, so it goes up.
    QTest::newRow("2 min 0.5 s") << 2 * Minute + 500 << "02:01";

    QTest::newRow("59.4 s") << 59400 << "00:59";
    QTest::newRow("59.6 s carries") << 59600 << "01:00";
    QTest::newRow("59.999 s carries") << 59999 << "01:00";
    QTest::newRow("9 min 59.7 s carries to two digits") << 9 * Minute + 59700 << "10:00";
    QTest::newRow("99 min 59.9 s carries to three digits") << 99 * Minute + 59900 << "100:00";

    QTest::newRow("100 min") << 100 * Minute << "100:00";
    QTest::newRow("123 min 4 s") << 123 * Minute + 4000 << "123:04";
    QTest::newRow("1000 min 59 s") << 1000 * Minute + 59000 << "1000:59";

    QTest::newRow("negative") << -1 << "00:00";
    QTest::newRow("most negative") << std::numeric_limits<int32_t>::min() << "00:00";
    // 2147483647 ms are 35791 minutes and 23.647 s, which round to 24.
    QTest::newRow("largest") << std::numeric_limits<int32_t>::max() << "35791:24";
}

void TestFormatMinSec::format()
{
    QFETCH(int32_t, ms);
    QFETCH(QString, expected);
    QCOMPARE(FormatMinSec(ms), expected);
}

void TestFormatMinSec::halfSecondsMatchExtendedPrecision_data()
{
    addHalfSecondRanges();
}

void TestFormatMinSec::halfSecondsMatchExtendedPrecision()
{
    QFETCH(int32_t, from);
    QFETCH(int32_t, to);
    QFETCH(int32_t, step);
    compareRange(from, to, step);
}

void TestFormatMinSec::everyMillisecondMatchesExtendedPrecision_data()
{
    addRangeColumns();
    QTest::newRow("first three minutes") << 0 << 3 * Minute << 1;
    // Runs from 99:58 to 100:02, across the carry from two digits of minutes to three.
    QTest::newRow("around 100 min") << 100 * Minute - 2000 << 100 * Minute + 2000 << 1;
    QTest::newRow("top of range") << std::numeric_limits<int32_t>::max() - 5000
                                  << std::numeric_limits<int32_t>::max() << 1;
}

void TestFormatMinSec::everyMillisecondMatchesExtendedPrecision()
{
    QFETCH(int32_t, from);
    QFETCH(int32_t, to);
    QFETCH(int32_t, step);
    compareRange(from, to, step);
}

// No application object is created, as nothing here needs an event loop.
QTEST_APPLESS_MAIN(TestFormatMinSec)
#include "tst_formatminsec.moc"
