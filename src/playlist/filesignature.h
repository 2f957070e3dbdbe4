#pragma once

#include <ctime>
#include <sys/stat.h>
#include <sys/types.h>

// Tells one state of a file from another without reading it: which file it
// is (device and inode), its size and the time it was last written. One
// stat() gives it.
struct FileSignature {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    timespec modified{};

    static FileSignature of(const struct stat &info);
    bool operator==(const FileSignature &other) const;
};
