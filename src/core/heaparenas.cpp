/*
 * Hands the cap to glibc, whose mallopt() returns 1 on success.
 */
#include "core/heaparenas.h"

#include <malloc.h>

bool LimitHeapArenas()
{
    return ::mallopt(M_ARENA_MAX, kHeapArenas) == 1;
}
