#pragma once

#include <QByteArray>
#include <utility>

// Owns one POSIX file descriptor and closes it when it goes out of scope.
// close() reports its result for callers that must check it.
class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(int fd) : m_fd(fd) {}
    FileHandle(FileHandle &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    FileHandle &operator=(FileHandle &&other) noexcept;
    FileHandle(const FileHandle &) = delete;
    FileHandle &operator=(const FileHandle &) = delete;
    ~FileHandle();

    // open(2) that retries on EINTR; the handle is invalid when it failed (errno tells why).
    static FileHandle open(const QByteArray &path, int flags, int mode = 0666);
    // The same through openat(2): `name` relative to the folder open as `dirFd`.
    static FileHandle openAt(int dirFd, const QByteArray &name, int flags, int mode = 0666);

    bool isValid() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    // Closes now; returns false with errno set when the close failed.
    bool close();
    // Gives the descriptor up to a new owner (fdopendir(), say); the handle is then invalid.
    int release() { return std::exchange(m_fd, -1); }
    // Clears O_NONBLOCK, for a descriptor opened with it only so that open()
    // could not wait on a FIFO; false with errno set on failure.
    bool setBlocking() const;

private:
    int m_fd = -1;
};

// Writes all of `data`, retrying after short writes; false with errno set on
// failure. `written`, when given, receives how many bytes reached the file.
bool writeAll(int fd, const char *data, qsizetype size, qsizetype *written = nullptr);
