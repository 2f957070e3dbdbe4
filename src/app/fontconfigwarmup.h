#pragma once

#include "core/ownedthread.h"

// The font configuration's first load (its XML files, the cache of every font
// installed) is the largest part of a first window's text: Qt does it on the
// GUI thread with the first font it needs. Started before the application
// object, it runs while that object connects to the window system instead.
class FontConfigWarmUp {
public:
    FontConfigWarmUp();
    // Waits for the load, which reads local files only; the GUI thread's
    // first font then finds it done and does not load it a second time.
    void join() { m_thread.join(); }

private:
    OwnedThread m_thread;
};
