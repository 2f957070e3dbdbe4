#pragma once

// Runs the player until its main window closes; returns the exit code.
int RunPlayer(int argc, char *argv[]);
