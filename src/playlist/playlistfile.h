#pragma once

#include "playlist/filehandle.h"
#include "playlist/namelist.h"

#include <optional>
#include <QByteArray>
#include <QList>
#include <sys/types.h>
#include <vector>

// The playlist file: one absolute path per line, '\n' line ends (a trailing
// '\r' is dropped on reading, and the last line may lack its end).
// It keeps the offset of every line as last loaded or written here, so one
// entry's path can be read back without reading the whole file.
// Every failure raises EInOutError naming the path and the system's reason;
// a playlist (or a temporary file) that is not a regular file is refused
// without waiting on it, and left as it is.
class PlaylistFile {
public:
    static constexpr const char *fileName = "o_playlist.ini";
    static constexpr const char *tempFileName = "o_temp.ini";

    struct Loaded {
        NameList names;       // the row name of every line, in order
        bool created = false; // the file was missing and has been created empty
    };

    // `directory` is where the playlist lives; it never moves while the program runs.
    explicit PlaylistFile(const QByteArray &directory);

    const QByteArray &path() const { return m_path; }
    const QByteArray &tempPath() const { return m_tempPath; }
    qsizetype lineCount() const { return qsizetype(m_lineStarts.size()) - 1; }

    // Reads every line, creating the file empty when it is missing. A file that
    // exists but cannot be read is left exactly as it is. What an append cut
    // short by the end of the program left of a line is cut off first.
    Loaded load();
    // The path on line `index`; the last line when the file is shorter, empty when it has none.
    QByteArray readEntry(qsizetype index) const;
    // Replaces the file by a copy without line `index` (all of it when there is no such line).
    void removeEntry(qsizetype index);
    // Replaces the file by an empty one.
    void clear();
    // Appends one line per path and flushes them to the disk. On failure the
    // file keeps the lines that were written whole (lineCount() tells how many)
    // and loses any torn end.
    void append(const QList<QByteArray> &paths);

private:
    FileHandle openForReading() const;
    template <typename OnLine> void forEachLine(const FileHandle &file, OnLine onLine) const;
    void indexLines(const FileHandle &file, NameList *names);
    void indexAppended(QByteArrayView appended, qint64 at);
    void cutInterruptedAppend();
    void replaceWith(const QByteArray &content);
    std::optional<mode_t> permissionsToKeep() const;
    void removeStaleTemp() const;

    QByteArray m_directory;
    QByteArray m_path;
    QByteArray m_tempPath;
    // Start of every line, then the offset just past the last one.
    std::vector<qint64> m_lineStarts{0};
};
