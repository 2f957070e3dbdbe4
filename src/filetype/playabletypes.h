#pragma once

#include <QByteArrayView>

// True when `name` (a file name, or a path) ends in the extension of a type
// the player plays, the types the file-type box offers: mp3, wma, wav, mpg,
// flac, ogg, opus and m4a. Letters are compared without regard to case.
bool IsPlayableFileName(QByteArrayView name);
