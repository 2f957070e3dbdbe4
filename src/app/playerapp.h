#pragma once

#include <QByteArray>

// The process's current directory as bytes, where the playlist lives. Raises
// EInOutError when the system cannot tell it (the folder was removed, say).
QByteArray CurrentDirectory();

// Runs the player until its main window closes; returns the exit code.
int RunPlayer(int argc, char *argv[]);
