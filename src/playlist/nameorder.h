#pragma once

#include <cstdint>
#include <QByteArray>
#include <vector>

// The order in which the folder walk lists names: without regard to case, runs of
// digits by their numeric value ("2 x" before "10 x"), Cyrillic letters in alphabet
// order (Ukrainian "ґ", "є", "і", "ї" next to their neighbours rather than after "я").
// Names that are equal in this order are ordered by their bytes, so the order is total.
//
// For sorting many names, build each name's key once with AppendNameSortKey() and
// compare keys; on equal keys, compare the names' bytes.

// Appends the key of `name` (one weight per character; bytes if it is not valid UTF-8).
void AppendNameSortKey(const char *name, qsizetype length, std::vector<uint32_t> &key);

// Compares two keys: negative, zero or positive.
int CompareNameSortKeys(const uint32_t *a, qsizetype aLength, const uint32_t *b, qsizetype bLength);
