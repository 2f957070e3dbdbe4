// Compiled from inside a folder of a lower folder's include root, as that
// folder's own sources are: climbing out of it to the window must not compile.
#include "../app/playerapp.h"
