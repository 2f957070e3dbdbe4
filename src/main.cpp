#include "app/playerapp.h"
#include "core/heaparenas.h"
#include "core/ownedthread.h"
#include "core/xdgenvironment.h"

using namespace std::chrono_literals;

int main(int argc, char *argv[])
{
    LimitHeapArenas();
    DropRelativeXdgFolders();
    const int exitCode = RunPlayer(argc, argv);
    // Threads left to the reaper (a state change of a hung sound server, a
    // lookup on a share that went away) hold nothing that must be kept.
    return OwnedThread::reapAtExit(200ms, exitCode);
}
