// Playlists of other programs, whatever their lines hold: every entry taken is
// one absolute, normalised path that one line of the playlist file can hold
// and the system can open, and every line is taken or counted at most once.
#include "fuzzcheck.h"
#include "playlist/foreignplaylist.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the kind, the rest is the playlist's text.
    const QByteArrayView playlistPath =
        data[0] % 2 == 0 ? QByteArrayView("/lists/list.m3u") : QByteArrayView("/lists/list.pls");
    const QByteArrayView content(reinterpret_cast<const char *>(data) + 1, qsizetype(size) - 1);
    const ForeignPlaylist playlist = ParseForeignPlaylist(content, playlistPath);

    for (const QByteArray &path : playlist.paths) {
        FUZZ_CHECK(path.startsWith('/'));
        FUZZ_CHECK(path.size() <= kMaxPathBytes);
        FUZZ_CHECK(!path.contains('\n') && !path.contains('\r') && !path.contains('\0'));
        FUZZ_CHECK(path == "/" || !path.endsWith('/'));
        FUZZ_CHECK(!path.contains("//") && !path.contains("/./") && !path.contains("/../"));
        FUZZ_CHECK(!IsPlaylistFile(path));
    }
    const qsizetype lines = content.count('\n') + content.count('\r') + 1;
    FUZZ_CHECK(playlist.paths.size() + playlist.skippedEntries() <= lines);
    FUZZ_CHECK(playlist.remoteEntries >= 0 && playlist.playlistEntries >= 0 &&
               playlist.lineBreakEntries >= 0 && playlist.tooLongEntries >= 0);
    return 0;
}
