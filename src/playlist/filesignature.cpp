/*
 * Builds a signature from a stat result and compares two field by field, as timespec has no
 * equality operator.
 */
#include "playlist/filesignature.h"

FileSignature FileSignature::of(const struct stat &info)
{
    return {info.st_dev, info.st_ino, info.st_size, info.st_mtim};
}

bool FileSignature::operator==(const FileSignature &other) const
{
    return device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}
