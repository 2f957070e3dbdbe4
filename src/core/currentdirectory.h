#pragma once

#include <QByteArray>

// The process's current folder as the system names it, in bytes; empty, with errno
// set, when it cannot be told (it was removed, or a folder above it cannot be read).
QByteArray CurrentDirectory();
