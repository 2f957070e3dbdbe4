#include "bytenamedtempdir.h"

#include <cstdio>
#include <ftw.h>
#include <QFile>

ByteNamedTempDir::~ByteNamedTempDir()
{
    if (!m_dir.isValid())
        return;
    // Depth first, links not followed: what a link points to is not ours. A
    // name that cannot go does not stop the rest.
    const auto removeOne = [](const char *path, const struct stat *, int, FTW *) {
        std::remove(path);
        return 0;
    };
    ::nftw(QFile::encodeName(m_dir.path()).constData(), removeOne, 16, FTW_DEPTH | FTW_PHYS);
}
