#pragma once

#include <QByteArray>

// The process's current directory as bytes, where the playlist lives.
QByteArray CurrentDirectory();

// Runs the player until its main window closes; returns the exit code.
int RunPlayer(int argc, char *argv[]);
