#pragma once

// The base-directory rules make a relative XDG_CACHE_HOME (or another of the
// user's XDG folders) invalid, to be ignored as if unset. Qt and GLib take it
// as it is, relative to the current folder: GStreamer would then write its
// registry into the folder the player started in, beside the playlist.
// Removes each such variable from the environment. To be called at the very
// start of main(), before any thread reads the environment.
void DropRelativeXdgFolders();
