#pragma once

#include <QByteArray>

// Flushes `directory` itself to the disk, so that a file created, renamed or
// removed in it stays so after a crash of the system. Failures are ignored:
// where a file system cannot flush a directory, there is nothing more to do.
void syncDirectory(const QByteArray &directory);
