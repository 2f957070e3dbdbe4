/*
 * Counts zero-length tracks in a row, against a limit of 1 to 10.
 */
#include "playback/emptyplayrun.h"

#include <algorithm>

bool EmptyPlayRun::endedBeforeNext(int32_t length, int32_t entries)
{
    if (length > 0) {
        m_run = 0;
        return false;
    }
    ++m_run;
    return m_run >= std::clamp(entries, 1, kLongestRun);
}
