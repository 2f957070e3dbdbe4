/*
 * Opens the directory read-only, just to have a descriptor that fsync() can flush.
 */
#include "core/syncdirectory.h"

#include "core/filehandle.h"

#include <fcntl.h>
#include <unistd.h>

void syncDirectory(const QByteArray &directory)
{
    const FileHandle dir = FileHandle::open(directory, O_RDONLY | O_DIRECTORY);
    if (dir.isValid())
        ::fsync(dir.fd());
}
