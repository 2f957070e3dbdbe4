/*
 * Opens a folder through FileHandle, for its EINTR retry and O_CLOEXEC, then passes the descriptor
 * to a DIR stream, whose closedir() closes it from then on.
 */
#include "core/folderhandle.h"

#include "core/filehandle.h"

#include <cerrno>
#include <fcntl.h>
#include <utility>

FolderHandle::FolderHandle(FolderHandle &&other) noexcept
    : m_dir(std::exchange(other.m_dir, nullptr))
{}

FolderHandle &FolderHandle::operator=(FolderHandle &&other) noexcept
{
    if (this != &other) {
        if (m_dir)
            ::closedir(m_dir);
        m_dir = std::exchange(other.m_dir, nullptr);
    }
    return *this;
}

FolderHandle::~FolderHandle()
{
    if (m_dir)
        ::closedir(m_dir);
}

FolderHandle FolderHandle::open(const QByteArray &path, int flags)
{
    FileHandle file = FileHandle::open(path, O_RDONLY | O_DIRECTORY | flags);
    if (!file.isValid())
        return {};
    DIR *dir = ::fdopendir(file.fd());
    if (!dir) {
        // The descriptor is closed by `file`; its close must not change errno.
        const int errnum = errno;
        file.close();
        errno = errnum;
        return {};
    }
    // The stream owns the descriptor now; without this, `file` would close it under the stream.
    file.release();
    return FolderHandle(dir);
}
