#pragma once

#include "playlist/filemask.h"
#include "playlist/folderwalksummary.h"

#include <atomic>
#include <functional>
#include <QByteArray>
#include <QList>

// Walks a folder and all its subfolders for regular files whose names match a file mask
// and hands out their absolute paths, as bytes, in import order: a folder's own files
// first, then each of its subfolders in turn, depth first. Within a folder, files and
// subfolders are sorted in the order of nameorder.h, since the file system lists
// entries in no fixed order.
//
// - Only directories are folders and only regular files (or links to them) are files;
//   anything else (devices, sockets, broken links) is passed over.
// - Hidden subfolders (name starting with '.') are not entered; hidden files are matched.
// - Links to directories are followed, but no directory is listed twice (it is known by
//   device and inode), so link cycles end and yield no duplicates.
// - A subfolder that cannot be opened is skipped and noted; the walk goes on.
// - Paths are the folder path, '/', the name; bytes are kept exactly as the file system
//   gives them, whatever their encoding.
//
// The walker needs no event loop and no widgets; FolderImportJob runs it on a thread.
class FolderTreeWalker {
public:
    // Receives each path found, in order.
    using FileHandler = std::function<void(QByteArray &&path)>;
    // Called as each folder is listed (after its entries are read, before its files are
    // handed out): a point to report progress or pass on what was found so far.
    using FolderHandler = std::function<void(const QByteArray &folder)>;

    explicit FolderTreeWalker(const QByteArray &mask);

    // The walk stops soon after *cancel becomes true (it is checked for every entry).
    void setCancelFlag(const std::atomic<bool> *cancel) { m_cancel = cancel; }
    void setFolderHandler(FolderHandler handler) { m_onFolder = std::move(handler); }

    // Walks `root` (a folder path; a relative one is taken from the current directory,
    // trailing slashes are dropped). Runs to the end, or until cancelled.
    FolderWalkSummary walk(const QByteArray &root, const FileHandler &onFile) const;

    // Walks each of `items` in turn, as dropped on the list: a folder as walk() walks
    // it, a regular file (or a link to one) taken when its name matches the mask or
    // names a type the player plays (IsPlayableFileName(); the user chose that file),
    // other files noted in unplayableFiles, and anything else (gone, a device) passed over. A
    // folder that cannot be opened is noted in skippedFolders rather than as rootErrno, and the
    // walk goes on with the next item. No folder is listed twice across the items.
    FolderWalkSummary walkItems(const QList<QByteArray> &items, const FileHandler &onFile) const;

private:
    FileMask m_mask;
    const std::atomic<bool> *m_cancel = nullptr;
    FolderHandler m_onFolder;
};
