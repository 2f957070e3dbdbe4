#pragma once

#include <dirent.h>
#include <QByteArray>

// Owns one open folder listing and closes it when it goes out of scope.
class FolderHandle {
public:
    FolderHandle() = default;
    FolderHandle(FolderHandle &&other) noexcept;
    FolderHandle &operator=(FolderHandle &&other) noexcept;
    FolderHandle(const FolderHandle &) = delete;
    FolderHandle &operator=(const FolderHandle &) = delete;
    ~FolderHandle();

    // Opens the folder at `path` for listing (open(2) with O_DIRECTORY and `flags`
    // added, retried on EINTR); the handle is invalid when it failed (errno tells why).
    static FolderHandle open(const QByteArray &path, int flags = 0);

    bool isValid() const { return m_dir != nullptr; }
    DIR *get() const { return m_dir; }
    // The folder's descriptor, for fstat() and the *at() calls.
    int fd() const { return ::dirfd(m_dir); }

private:
    explicit FolderHandle(DIR *dir) : m_dir(dir) {}

    DIR *m_dir = nullptr;
};
