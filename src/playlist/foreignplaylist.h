#pragma once

#include "playlist/pathlimit.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// Playlists written by other programs: .m3u, .m3u8 and .pls files read as bytes.
//
// Every entry becomes an absolute local path, in the order of the file:
// - a relative entry is taken from the playlist's own folder, and every path is
//   normalised lexically ("." and ".." and repeated '/' folded, no link resolved);
// - a file:// URI (empty host or "localhost"), or a file:/path one, is percent-decoded
//   byte for byte;
// - any other "scheme://" entry, or a file:// URI of another host, is skipped as remote;
// - an entry naming a playlist (the file itself included) is skipped, never followed;
// - an entry whose path holds a line break, or a NUL byte, is skipped: one path per
//   line cannot hold it;
// - an entry whose path is longer than kMaxPathBytes is skipped: no file can be
//   opened by it.
// '#' lines (#EXTM3U, #EXTINF, other comments), blank lines and a leading UTF-8 BOM
// are passed over; '\n', "\r\n" and a lone '\r' all end a line. Text is never decoded:
// a .m3u in any 8-bit encoding yields the bytes it holds.
// In a .pls, only the [playlist] section counts: its FileN keys in the order of N
// (keys present, whatever NumberOfEntries says; equal N in file order), keys and the
// section name in any case, spaces around key and value trimmed.
struct ForeignPlaylist {
    QList<QByteArray> paths;
    qint64 remoteEntries = 0;    // URLs and file:// URIs of other hosts
    qint64 playlistEntries = 0;  // entries naming a playlist
    qint64 lineBreakEntries = 0; // paths holding '\n', '\r' or NUL
    qint64 tooLongEntries = 0;   // paths longer than kMaxPathBytes

    qint64 skippedEntries() const
    {
        return remoteEntries + playlistEntries + lineBreakEntries + tooLongEntries;
    }
};

// The largest playlist file read; a larger one is refused.
inline constexpr qint64 kForeignPlaylistMaxBytes = qint64(64) << 20;

// True when `path` names a .m3u, .m3u8 or .pls file (by its extension, in any case).
bool IsPlaylistFile(QByteArrayView path);

// Reads the playlist at `path` (its kind by its extension; anything that is not .pls
// is read as m3u). A relative `path` is taken from the current directory. Raises
// EInOutError naming `path` and the reason when the file cannot be read, is not a
// regular file, or is larger than kForeignPlaylistMaxBytes.
ForeignPlaylist ReadForeignPlaylist(const QByteArray &path);

// The entries of playlist text `content`, as ReadForeignPlaylist() finds them in a file
// at `playlistPath` (absolute; its extension tells the kind, its folder resolves
// relative entries).
ForeignPlaylist ParseForeignPlaylist(QByteArrayView content, QByteArrayView playlistPath);
