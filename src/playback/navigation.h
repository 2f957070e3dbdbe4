#pragma once

#include <cstdint>

// What a transport command does, decided from the list alone. Entries are
// addressed by TargetLine, counted so that the first entry is 2.
struct NavigationStep {
    enum class Kind { Nothing, Start, Resume, Stop };
    Kind kind = Kind::Nothing;
    int32_t targetLine = 0;

    static NavigationStep nothing() { return {}; }
    static NavigationStep start(int32_t targetLine) { return {Kind::Start, targetLine}; }
    static NavigationStep resume() { return {Kind::Resume, 0}; }
    static NavigationStep stop() { return {Kind::Stop, 0}; }
    bool operator==(const NavigationStep &) const = default;
};

// `selectedRow` is -1 when no row is selected.
NavigationStep StepForPlay(int32_t fileCount, int selectedRow, bool paused);
NavigationStep StepForPrevious(int32_t fileCount, int selectedRow);
NavigationStep StepForNext(int32_t fileCount, int selectedRow, bool repeat);
