// Compiled with a lower folder's include root only: climbing out of a folder
// of the root to the window must not compile.
#include "playlist/../app/playerapp.h"
