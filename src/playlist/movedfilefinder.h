#pragma once

#include "playlist/namelist.h"

#include <atomic>
#include <QByteArray>
#include <QList>
#include <vector>

// What one search for moved files came to.
struct Relocation {
    // One per entry: the new path of a missing entry found again; empty for the others.
    NameList newPaths;
    qint64 missing = 0;   // entries looked for
    qint64 found = 0;     // of them, given a new path
    qint64 ambiguous = 0; // several files fit equally well: left missing rather than guessed
    qint64 notFound = 0;  // no file of the name under the folder
    // The walk: regular files and folders listed (links to files only where their name
    // was looked for), subfolders that could not be opened.
    qint64 filesSeen = 0;
    qint64 foldersVisited = 0;
    QList<QByteArray> skippedFolders;
    bool cancelled = false; // the walk stopped early; nothing was given a new path
};

// Finds missing playlist entries again under a folder the music was moved to.
//
// The folder is walked once, without recursion. Links to folders are not followed and no
// folder is listed twice (known by device and inode), so no cycle can form; hidden
// subfolders (name starting with '.', such as a trash) are not entered. Regular files and
// links to them are candidates, and only those named like a missing entry are kept. Each
// missing entry then costs a few hash lookups, one per folder its path agrees on, in a
// hash of the kept paths' tails:
// - the candidate whose folders, read upwards from the file, agree with the old path's
//   for the most steps wins (old /old/Music/A/B/x.mp3: /new/A/B/x.mp3 beats /new/C/x.mp3);
//   a single candidate of the name wins even when no folder agrees (a renamed top folder);
// - when candidates tie for most steps the entry stays missing, since any pick would be
//   a guess;
// - one file found again for two different old paths goes to the one whose folders
//   agree for more steps, and to neither on a tie: a move gives each file one place.
// Paths are bytes as the file system gives them, whatever their encoding; a path that
// would hold a line break is never given.
class MovedFileFinder {
public:
    // `folder` is the absolute path of the folder to search (trailing '/' dropped).
    explicit MovedFileFinder(const QByteArray &folder);

    // The walk stops soon after *cancel becomes true (it is checked for every folder).
    void setCancelFlag(const std::atomic<bool> *cancel) { m_cancel = cancel; }

    // Looks for every entry with missing[i] set (`missing` has one flag per entry).
    // Raises EInOutError naming the folder when it cannot be opened.
    // Raises std::bad_alloc for 2^32 - 1 paths looked for or more.
    Relocation find(const NameList &entries, const std::vector<bool> &missing) const;

    // One flag per entry: true where the path names nothing (one stat() per entry,
    // links followed). A path that exists but cannot be reached is not missing.
    static std::vector<bool> missingEntries(const NameList &entries);

private:
    static NameList emptyNames(qsizetype count);

    QByteArray m_folder;
    const std::atomic<bool> *m_cancel = nullptr;
};
