#pragma once

// The C library gives a thread that allocates while another holds the heap's
// lock an arena of its own, up to eight for every core. Each playing pipeline
// brings new streaming threads; what they free stays behind in their arenas,
// cut up between blocks still in use, and the process grows track by track
// until every arena has been made (some 8 MB over a few hundred tracks).
// This program allocates little beside the GUI thread, so two arenas serve
// it as well.
inline constexpr int kHeapArenas = 2;

// Caps the arenas at kHeapArenas. Called first thing in main(), before any
// thread starts: arenas made earlier stay. False when the C library refuses.
bool LimitHeapArenas();
