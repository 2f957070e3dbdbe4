/*
 * Turns a selected row, counted from 0, into the step to take: row r is line r + 2, so its
 * neighbours are r + 1 and r + 3.
 */
#include "playback/navigation.h"

NavigationStep StepForPlay(int32_t fileCount, int selectedRow, bool paused)
{
    if (paused)
        return NavigationStep::resume();
    if (selectedRow >= 0)
        return NavigationStep::start(selectedRow + 2);
    if (fileCount >= 1)
        return NavigationStep::start(2);
    return NavigationStep::nothing();
}

NavigationStep StepForPrevious(int32_t fileCount, int selectedRow)
{
    if (selectedRow < 0)
        return NavigationStep::nothing();
    if (selectedRow == 0)
        return NavigationStep::start(fileCount + 1);
    return NavigationStep::start(selectedRow + 1);
}

NavigationStep StepForNext(int32_t fileCount, int selectedRow, bool repeat)
{
    if (selectedRow < 0)
        return NavigationStep::nothing();
    if (selectedRow >= fileCount - 1)
        return repeat ? NavigationStep::start(2) : NavigationStep::stop();
    return NavigationStep::start(selectedRow + 3);
}
