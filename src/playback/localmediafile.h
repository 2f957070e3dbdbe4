#pragma once

#include "core/filehandle.h"

#include <QByteArray>
#include <QString>
#include <sys/types.h>
#include <time.h>

// A media file opened once and checked on the descriptor itself, so that the
// name cannot be swapped for a FIFO or a device between the check and the
// read. GStreamer is given the descriptor's own name, /proc/self/fd/N: opening
// that again reaches the same inode and, for a regular file, cannot block.
// The descriptor stays open as long as this object lives.
class LocalMediaFile {
public:
    // Opens path without blocking (a FIFO without a writer cannot hold it up)
    // and keeps it only when it is a regular file; otherwise errorText() says why.
    explicit LocalMediaFile(const QByteArray &path);

    bool isOpen() const { return m_handle.isValid(); }
    // "Resource not found.", "Це не звичайний файл." (not a regular file),
    // that a WAVE file is past what its header can count, or the system's reason.
    const QString &errorText() const { return m_errorText; }
    // The name by which the opened inode can be read again.
    QByteArray descriptorPath() const;
    // The URI GStreamer reads the file by, through its descriptor; empty when
    // GStreamer cannot make one, with why in `why` when given.
    QByteArray uri(QString *why = nullptr) const;
    // Both were opened on the same inode, and it had the same size and the
    // same times of modification and of change at both opens: it was not
    // written to in between. The change time counts because the modification
    // time can be set back (cp -p, touch -r), and setting it is a change.
    bool isSameFileAs(const LocalMediaFile &other) const;

private:
    void fail(const QString &reason);
    void failWithErrno(int error);

    // What the inode was when it was opened.
    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec modified{};
        timespec changed{};
    };

    FileHandle m_handle;
    Identity m_identity;
    QString m_errorText;
};
