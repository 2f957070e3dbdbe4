#pragma once

#include "core/filehandle.h"
#include "core/offsetlist.h"
#include "playlist/appendmark.h"
#include "playlist/filesignature.h"
#include "playlist/namelist.h"

#include <atomic>
#include <functional>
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
// A playlist that is a link to a regular file is followed once, when the
// object is made: the target is read and written, and its replacements are
// made in the target's own folder, so that the link stays a link.
// Reading a line, deleting one and appending need the file as this object
// last loaded or wrote it; a file changed since by another program is
// refused (load it again first).
// The folder of the file is held open from the start: once it has been moved
// away (and maybe another put under its name, with another player's playlist
// in it), every read and write is refused rather than reach what now sits at
// the old path.
class PlaylistFile {
public:
    static constexpr const char *fileName = "o_playlist.ini";
    static constexpr const char *tempFileName = "o_temp.ini";

    // An entry to find while loading: the line that holds `path` nearest to
    // line `nearLine`. Nothing is looked for when `nearLine` is negative.
    struct Lookup {
        QByteArray path;
        qsizetype nearLine = -1;
    };

    struct Loaded {
        NameList names;              // the row name of every line, in order
        bool created = false;        // the file was missing and has been created empty
        qsizetype foundLine = -1;    // the line the (first) lookup found, or -1
        QList<qsizetype> foundLines; // the line each lookup found, or -1, in their order
    };

    // `directory` is where the playlist lives; it never moves while the program runs.
    explicit PlaylistFile(const QByteArray &directory);

    // The file read and written: the playlist in `directory`, or the file it links to.
    const QByteArray &path() const { return m_path; }
    const QByteArray &tempPath() const { return m_tempPath; }
    const QByteArray &appendMarkPath() const { return m_appendMark.sidePath(); }
    qsizetype lineCount() const { return m_lineStarts.size() - 1; }

    // Reads every line, creating the file empty when it is missing. A file that
    // exists but cannot be read is left exactly as it is. What an append cut
    // short by the end of the program left of a line is cut off first.
    Loaded load();
    // The same, finding the line of `lookup` on the way.
    Loaded load(const Lookup &lookup);
    // The same, finding the line of each of `lookups` on the way.
    Loaded load(const QList<Lookup> &lookups);
    // load() in steps, so that the lines of a long file can be read on a
    // worker thread. openToLoad() does what load() does before reading (a
    // missing file is created empty, setting `created` and giving no handle;
    // a torn append is cut off) and gives the file open, leaving what this
    // object knows of the file as it was. readLines() reads it, touching
    // nothing of this object but the path, so it may run on another thread; a
    // read whose `cancel` is set on the way stops, raising EInOutError.
    // adoptLines() then takes the line index in and gives what load() gives.
    struct Lines {
        NameList names;
        OffsetList lineStarts{0};
        FileSignature signature;     // the file as it was read
        QList<qsizetype> foundLines; // as in Loaded
    };
    FileHandle openToLoad(bool *created);
    Lines readLines(const FileHandle &file, const QList<Lookup> &lookups,
                    const std::atomic<bool> *cancel = nullptr) const;
    Loaded adoptLines(Lines &&lines);
    // True when the file is still the one this object last loaded or wrote:
    // the same device, inode, size and modification time (one stat()).
    bool isUnchanged() const;
    // The path on line `index`; the last line when the file is shorter, empty when it has none.
    QByteArray readEntry(qsizetype index) const;
    // The path on every line, in order, read in one pass.
    QList<QByteArray> readAllEntries() const;
    // The same, packed into one buffer: a few allocations for any number of entries.
    NameList readAllEntriesPacked() const;
    // Replaces the file by a copy without line `index` (all of it when there is no such line).
    void removeEntry(qsizetype index);

    // A file written to replace the playlist, with what a load of it would find.
    struct Replacement {
        NameList names;
        OffsetList lineStarts{0};
        FileSignature signature;
    };
    // removeEntry() in steps, so that the writing can run on a worker thread.
    // beginRemoval() checks that the file is as last loaded and keeps it open.
    // writeWithout() writes it without line `index` beside the playlist and
    // renames that over it; it changes nothing in this object, so it may run on
    // another thread while this one calls only readEntry() and isUnchanged().
    // finishRemoval() then takes the new file's line index in and hands back its
    // row names; after a failure abandonRemoval() drops the attempt. Until then
    // readEntry() reads the file as it was, and the replacement does not count
    // as a change by another program.
    void beginRemoval();
    // A write whose `cancel` is set on the way stops, leaves the playlist as
    // it was and raises EInOutError.
    Replacement writeWithout(qsizetype index, const std::atomic<bool> *cancel = nullptr) const;
    // Like writeWithout(), keeping the lines keep(index, offset of the line,
    // entry) answers true for; `keep` runs on the writing thread, in line order.
    using KeepLine = std::function<bool(qsizetype index, qint64 offset, QByteArrayView entry)>;
    Replacement writeKeeping(const KeepLine &keep, const std::atomic<bool> *cancel = nullptr) const;
    // The file being removed from (in beginRemoval()), for reading lines by offset.
    int removingFd() const { return m_removing.fd(); }
    NameList finishRemoval(Replacement &&replacement);
    void abandonRemoval();
    bool isRemoving() const { return m_removing.isValid(); }
    // Writes `paths`, one per line, as the whole new file beside the playlist
    // and renames that over it in one step; refused when the file changed since
    // it was last loaded or written. Like writeWithout() it changes nothing in
    // this object: adoptReplacement() then takes the new line index in and
    // hands back the row names.
    Replacement writeEntries(const QList<QByteArray> &paths) const;
    // The same for every entry of `entries`, or where `newPaths` (one per
    // entry) is not empty, its new path instead.
    Replacement writeEntries(const NameList &entries, const NameList &newPaths) const;
    NameList adoptReplacement(Replacement &&replacement);
    // The file as last loaded or written, open for reading; refused when it
    // changed since.
    FileHandle openUnchanged() const;
    // Calls onEntry(index, offset of the line, entry) for every line of `file`
    // from its start, in order; stops early, raising EInOutError, once
    // `cancel` is set. Touches nothing of this object but the path, so it may
    // run on another thread.
    using OnEntry = std::function<void(qsizetype index, qint64 offset, QByteArrayView entry)>;
    void scanEntries(const FileHandle &file, const OnEntry &onEntry,
                     const std::atomic<bool> *cancel = nullptr) const;
    const FileSignature &signature() const { return m_signature; }
    // Bytes in the file as last loaded or written.
    qint64 byteSize() const { return m_lineStarts.back(); }
    // Replaces the file by an empty one.
    void clear();
    // Appends one line per path and flushes them to the disk. On failure the
    // file keeps the lines that were written whole (lineCount() tells how many)
    // and loses any torn end.
    void append(const QList<QByteArray> &paths);
    // append() in two steps, so that the flush to the disk can run on a worker
    // thread. appendUnflushed() writes the lines (the line index follows them
    // at once; a failure is as in append()) and leaves the append's record in
    // place, so that a load after a kill before the flush still finds it. It
    // gives the file, open, to flush (fdatasync() on any thread), and the
    // append's number; nothing when there was nothing to write. Once that
    // flush has returned, appendFlushed(number) drops the record, unless a
    // later append has recorded itself since. Each append is written whole
    // before the next begins, so the lines keep their order.
    struct Unflushed {
        FileHandle file;
        quint64 number = 0;
    };
    Unflushed appendUnflushed(const QList<QByteArray> &paths);
    void appendFlushed(quint64 number);
    // True while the folder at the playlist's folder path is still the one this
    // object was made for.
    bool isFolderInPlace() const;
    // Raises EInOutError, saying what could not be done (`what`), when it is not.
    void requireFolderInPlace(const char *what) const;
    // Every file beside the playlist is reached through the folder held open,
    // so that a folder put in its place after a check above gets nothing: the
    // *at() calls take `path` (the playlist's or a file's beside it) as
    // inFolder(path) relative to folderFd(), which is the held folder, or the
    // whole path relative to the current folder when it could not be opened.
    int folderFd() const;
    QByteArray inFolder(const QByteArray &path) const;
    // Flushes the held folder to the disk (see syncDirectory()).
    void syncFolder() const;
    // Called after every check that found the folder in place, for tests that
    // move the folder away right then.
    void setFolderCheckHook(std::function<void()> hook) { m_folderCheckHook = std::move(hook); }
    // Removes a temporary file left by a run killed before its rename, or a
    // link put in its place (never followed); anything else there is refused.
    // Only for the holder of the playlist's lock while no removal runs.
    void removeStaleTemp() const;

private:
    void createEmpty();
    FileHandle openForReading() const;
    void requireUnchanged(const FileHandle &file, const char *what) const;
    void remember(const FileHandle &file);
    template <typename Visit> void forEachEntry(const FileHandle &file, Visit visit) const;
    void indexLines(const FileHandle &file, const QList<Lookup> &lookups, Lines *lines,
                    const std::atomic<bool> *cancel) const;
    void indexAppended(QByteArrayView appended, qint64 at);
    void cutInterruptedAppend(const FileHandle &reading);
    void replaceWith(const QByteArray &content);
    template <typename Write> void writeReplacement(Write write, FileSignature *replaced) const;
    template <typename ForEachEntry>
    Replacement writeLines(ForEachEntry forEachEntry, qsizetype lines,
                           const std::atomic<bool> *cancel = nullptr) const;
    std::optional<mode_t> permissionsToKeep() const;

    QByteArray m_path;
    QByteArray m_directory; // of m_path
    FileHandle m_folder;    // m_directory, as it was when this object was made
    QByteArray m_tempPath;
    AppendMark m_appendMark;
    // Start of every line, then the offset just past the last one.
    OffsetList m_lineStarts{0};
    // The file as this object last loaded or wrote it.
    FileSignature m_signature;
    // That file, open while a removal is being written.
    FileHandle m_removing;
    // The file the last append wrote, open until that append is flushed (its
    // record is dropped through it), and the number of that append.
    FileHandle m_appended;
    quint64 m_appendNumber = 0;
    std::function<void()> m_folderCheckHook;
};
