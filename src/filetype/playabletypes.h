#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <span>

// One file type the player plays, a row of src/filetype/playabletypes.table.
struct PlayableType {
    const char *mask;       // the folder import's mask: "*.mp3"
    const char *item;       // the file-type box's item: "*.mp3 [default]"
    const char *extensions; // the name endings without the dot, ","-separated: "mp3"
    const char *mimeTypes;  // the MIME database's names, ","-separated: "audio/mpeg"
    const char *name;       // as the desktop entry and the manual page name it: "Ogg Vorbis"

    QStringList extensionList() const;
    QStringList mimeTypeList() const;
};

// The types the player plays, in the file-type box's order; the first is its default.
std::span<const PlayableType> PlayableTypes();

// True when `name` (a file name, or a path) ends in the extension of a type
// the player plays. Letters are compared without regard to case.
bool IsPlayableFileName(QByteArrayView name);

// Every playable extension, joined by ", " and the last by `lastSeparator`:
// "mp3, wma, …, opus чи m4a" for " чи ".
QString PlayableExtensionsText(const QString &lastSeparator);
