#pragma once

#include <QByteArray>
#include <QTemporaryDir>

// A folder on a file system that keeps no user extended attributes, as vfat
// or a network share: a tmpfs mounted with "nouser_xattr" where the kernel
// takes that option, a ramfs otherwise. Mounting needs root; skipReason()
// says why there is no such folder. The mount goes with the object.
class FolderWithoutXattrs {
public:
    FolderWithoutXattrs();
    ~FolderWithoutXattrs();
    FolderWithoutXattrs(const FolderWithoutXattrs &) = delete;
    FolderWithoutXattrs &operator=(const FolderWithoutXattrs &) = delete;

    bool isValid() const { return m_skipReason.isEmpty(); }
    const QByteArray &skipReason() const { return m_skipReason; }
    const QByteArray &path() const { return m_path; }

private:
    bool mount();
    bool refusesUserXattrs() const;

    QTemporaryDir m_dir;
    QByteArray m_path;
    QByteArray m_skipReason;
    bool m_mounted = false;
};
