/*
 * Mounts a file system over a temporary folder and probes whether it refuses user attributes. The
 * constructor's checks run in order and the first that fails leaves its reason; an empty reason
 * means the folder is usable.
 */
#include "folderwithoutxattrs.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <QFile>
#include <sys/mount.h>
#include <sys/xattr.h>
#include <unistd.h>

FolderWithoutXattrs::FolderWithoutXattrs() : m_path(QFile::encodeName(m_dir.path()))
{
    if (!m_dir.isValid())
        m_skipReason = "cannot create a temporary folder";
    else if (::geteuid() != 0)
        m_skipReason = "mounting a file system without user extended attributes needs root";
    else if (!mount())
        m_skipReason = QByteArray("cannot mount a tmpfs or a ramfs: ") + std::strerror(errno);
    else if (!refusesUserXattrs())
        m_skipReason = "the mounted file system keeps user extended attributes all the same";
}

FolderWithoutXattrs::~FolderWithoutXattrs()
{
    // Runs before m_dir's destructor deletes the folder; MNT_DETACH unmounts even while files in
    // it are open.
    if (m_mounted)
        ::umount2(m_path.constData(), MNT_DETACH);
}

bool FolderWithoutXattrs::mount()
{
    m_mounted = ::mount("tmpfs", m_path.constData(), "tmpfs", 0, "size=64m,nouser_xattr") == 0 ||
                ::mount("ramfs", m_path.constData(), "ramfs", 0, nullptr) == 0;
    return m_mounted;
}

bool FolderWithoutXattrs::refusesUserXattrs() const
{
    const QByteArray probe = m_path + "/probe";
    const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // Only "not supported" counts as a refusal; another error leaves the folder unusable.
    const bool refused =
        ::fsetxattr(fd, "user.probe", "1", 1, 0) != 0 && (errno == ENOTSUP || errno == EOPNOTSUPP);
    ::close(fd);
    ::unlink(probe.constData());
    return refused;
}
