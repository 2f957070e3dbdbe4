#pragma once

#include <QByteArray>
#include <QList>

// Writes `paths` to `target` as an .m3u8 playlist other programs can read: an
// "#EXTM3U" line, then one path per line, each line ended by '\n'.
//
// - A path that is valid UTF-8 is written as it is. It is absolute, so it starts with
//   '/' and can never be read back as a '#' comment, whatever its file name.
// - A path that is not valid UTF-8 is written as a file:// URI with its bytes
//   percent-encoded, which keeps the file valid UTF-8 and reads back byte for byte.
// - Reading normalises paths ("//", "." and ".." folded), as the program's own paths are.
// - A path that is not absolute, or holds '\n', '\r' or NUL, cannot be read back as
//   written: it is left out and counted.
//
// The write is atomic: a fresh temporary file beside `target` is written, flushed to
// the disk and renamed over it, and the folder is flushed. A file replaced keeps its
// permission bits; a link at `target` is replaced, not written through. On any failure the
// temporary file is removed, `target` is as it was, and EInOutError names the path
// and the system's reason. Returns how many paths were left out.
qsizetype WritePlaylistM3u8(const QByteArray &target, const QList<QByteArray> &paths);

// The line WritePlaylistM3u8() writes for `path` (without its '\n'); empty when the
// path is left out.
QByteArray M3u8Line(const QByteArray &path);
