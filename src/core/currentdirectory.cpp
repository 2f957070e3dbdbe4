/*
 * Asks the system for the current folder with a buffer that grows until the path fits.
 */
#include "core/currentdirectory.h"

#include <cerrno>
#include <climits>
#include <unistd.h>

QByteArray CurrentDirectory()
{
    QByteArray directory(PATH_MAX, Qt::Uninitialized);
    while (::getcwd(directory.data(), size_t(directory.size())) == nullptr) {
        if (errno != ERANGE) {
            // Freeing the buffer must not change the errno the caller reads.
            const int errnum = errno;
            directory = QByteArray();
            errno = errnum;
            return directory;
        }
        // ERANGE means the path did not fit, so the next try has twice the room.
        directory.resize(directory.size() * 2);
    }
    directory.truncate(qsizetype(qstrlen(directory.constData())));
    return directory;
}
