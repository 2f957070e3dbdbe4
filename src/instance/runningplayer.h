#pragma once

#include <QDBusConnection>
#include <sys/types.h>

// Asks the player running as process `pid` to bring its window to the front,
// through its MPRIS name on `bus` (MediaPlayer2.Raise). Only names of this
// player are asked, and only the one that `pid` owns. True once it has answered
// within `timeoutMs`; false without a bus, with no such player, or no answer.
bool RaiseRunningPlayer(const QDBusConnection &bus, pid_t pid, int timeoutMs);
