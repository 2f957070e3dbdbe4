#pragma once

#include <QString>
#include <QTemporaryDir>

// A temporary folder whose tree may hold names that are not UTF-8. QTemporaryDir
// removes by decoded names and leaves such a name, and the folders above it,
// behind; this one removes the tree by its bytes first.
class ByteNamedTempDir {
public:
    ByteNamedTempDir() = default;
    ~ByteNamedTempDir();
    ByteNamedTempDir(const ByteNamedTempDir &) = delete;
    ByteNamedTempDir &operator=(const ByteNamedTempDir &) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};
