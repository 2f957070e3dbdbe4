#pragma once

#include "core/apperror.h"
#include "core/filehandle.h"
#include "playlist/filesignature.h"
#include "playlist/pathlimit.h"
#include "playlist/playlistfile.h"
#include "playlist/playlistlinereader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <QByteArray>
#include <QByteArrayView>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Steps that the playlist file's reading and its replacements share
// (playlistfile.cpp, playlistfilereplacement.cpp); not for other callers.
namespace PlaylistFileIo {

[[noreturn]] inline void raise(const char *what, const QByteArray &path, int errnum = errno)
{
    throw EInOutError::fromErrno(QString::fromUtf8(what), path, errnum);
}

// Refuses `path`, of file type `type`, where a regular file is needed.
[[noreturn]] inline void raiseNotRegular(const char *what, const QByteArray &path, mode_t type)
{
    if (S_ISDIR(type))
        raise(what, path, EISDIR);
    throw EInOutError(QStringLiteral("%1 \"%2\": це не звичайний файл")
                          .arg(QString::fromUtf8(what), QString::fromUtf8(path)));
}

// The state of the open file `file`; an invalid signature when fstat() fails.
inline FileSignature signatureOf(const FileHandle &file)
{
    struct stat info;
    return ::fstat(file.fd(), &info) == 0 ? FileSignature::of(info) : FileSignature{};
}

inline QByteArrayView withoutLineEnd(QByteArrayView line)
{
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

} // namespace PlaylistFileIo

// Calls visit(entry, offset just past its line) for every line of the file,
// from its start to its end as it is now, read a buffer at a time (see
// PlaylistLineReader, whose rule for a line too long to be a path this is):
// a large playlist costs no buffer of its own size.
template <typename Visit> void PlaylistFile::forEachEntry(const FileHandle &file, Visit visit) const
{
    PlaylistLineReader reader(file.fd(), m_path, 0, std::numeric_limits<qint64>::max());
    PlaylistLineReader::Line line;
    while (reader.next(&line))
        visit(line.entry, reader.position());
}
