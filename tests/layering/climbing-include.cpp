// Compiled with a lower folder's include root only: naming the window from
// there must not compile.
#include <app/tform1.h>
