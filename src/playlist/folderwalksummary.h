#pragma once

#include <exception>
#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>

// What one walk of a folder tree came to.
struct FolderWalkSummary {
    // The walk stopped early because it was cancelled.
    bool cancelled = false;
    // Non-zero when the chosen folder itself could not be opened (errno); nothing was walked.
    int rootErrno = 0;
    // For rootErrno: the text of the EInOutError to report ("Не вдалося відкрити теку "...": ...").
    QString errorText;
    // Set when the walk broke off on an exception (out of memory, say): what
    // was found until then has been handed out; the rest of the summary is empty.
    std::exception_ptr failure;
    // Subfolders that could not be opened, in walk order; their contents are left out.
    QList<QByteArray> skippedFolders;
    // Matching files whose name holds a line break ('\n' or '\r'): left out, as one path
    // per line cannot hold them.
    qint64 lineBreakFiles = 0;
    // Subfolders left out for the same reason (every path inside them would hold one).
    qint64 lineBreakFolders = 0;
    // Matching files, and dropped items, whose path is longer than kMaxPathBytes:
    // left out, as no file can be opened by it.
    qint64 tooLongPaths = 0;
    // Subfolders whose own path is longer than kMaxPathBytes: not entered, as
    // none can be opened by its path (and no file in it could be).
    qint64 tooLongFolders = 0;
    // Dropped files that neither match the mask nor name a type the player plays,
    // in drop order: left out.
    QList<QByteArray> unplayableFiles;
    // Paths handed out, and folders listed.
    qint64 filesFound = 0;
    qint64 foldersVisited = 0;
};
Q_DECLARE_METATYPE(FolderWalkSummary)
