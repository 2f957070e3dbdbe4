#pragma once

#include <optional>
#include <QByteArray>
#include <QByteArrayView>
#include <sys/stat.h>
#include <sys/types.h>

// What an append records before it writes: the file it appends to (device
// and inode), the size the file had when the append began, and the size it
// has once every line of the append is written. As text: the four numbers in
// plain decimal, one space between them, nothing else.
struct AppendRecord {
    // Four numbers of at most 20 digits each and the three spaces between them.
    static constexpr qsizetype maxTextLength = 4 * 20 + 3;

    dev_t device = 0;
    ino_t inode = 0;
    qint64 start = 0;
    qint64 end = 0;

    QByteArray text() const;
    // The record `text` holds; none unless it is exactly four plain decimal
    // numbers that fit their fields, with the start not past the end.
    static std::optional<AppendRecord> parse(QByteArrayView text);
    // True when the file `info` describes can be the one this record is about,
    // left by that append: the same file, grown past the start but not past the end.
    bool guards(const struct stat &info) const;
};
