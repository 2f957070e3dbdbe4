/*
 * Turns an append's record into one line of text and back, and tests a file against it. text()
 * writes the numbers in the order parse() reads them, so the two must change together. One bad
 * field makes parse() refuse the whole text.
 */
#include "playlist/appendrecord.h"

#include <limits>
#include <QList>

namespace {

constexpr qsizetype maxDigits = 20;

// A plain decimal number: digits only, no sign, no space, no more than fit in 64 bits.
std::optional<quint64> parseNumber(QByteArrayView field)
{
    if (field.isEmpty() || field.size() > maxDigits)
        return std::nullopt;
    quint64 value = 0;
    for (const char digit : field) {
        if (digit < '0' || digit > '9')
            return std::nullopt;
        const quint64 next = value * 10 + quint64(digit - '0');
        // The first test catches a product that would wrap, the second a sum: for
        // 18446744073709551616 the last step adds 6 to 18446744073709551610 and gets 0.
        if (value > std::numeric_limits<quint64>::max() / 10 || next < value * 10)
            return std::nullopt;
        value = next;
    }
    return value;
}

template <typename Field> bool fits(quint64 value)
{
    return value <= quint64(std::numeric_limits<Field>::max());
}

} // namespace

QByteArray AppendRecord::text() const
{
    return QByteArray::number(quint64(device)) + ' ' + QByteArray::number(quint64(inode)) + ' ' +
           QByteArray::number(start) + ' ' + QByteArray::number(end);
}

std::optional<AppendRecord> AppendRecord::parse(QByteArrayView text)
{
    if (text.size() > maxTextLength)
        return std::nullopt;
    const QList<QByteArray> fields = text.toByteArray().split(' ');
    // Two spaces in a row yield an extra empty field, so they fail here.
    if (fields.size() != 4)
        return std::nullopt;
    std::optional<quint64> numbers[4];
    for (qsizetype i = 0; i < 4; ++i) {
        numbers[i] = parseNumber(fields[i]);
        if (!numbers[i])
            return std::nullopt;
    }
    if (!fits<dev_t>(*numbers[0]) || !fits<ino_t>(*numbers[1]) || !fits<qint64>(*numbers[2]) ||
        !fits<qint64>(*numbers[3]) || *numbers[2] > *numbers[3])
        return std::nullopt;
    return AppendRecord{dev_t(*numbers[0]), ino_t(*numbers[1]), qint64(*numbers[2]),
                        qint64(*numbers[3])};
}

bool AppendRecord::guards(const struct stat &info) const
{
    // With start 100 and end 180, sizes 101 to 180 pass; at 100 nothing was added.
    return info.st_dev == device && info.st_ino == inode && info.st_size > start &&
           info.st_size <= end;
}
