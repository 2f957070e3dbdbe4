#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>
#include <vector>

// Tells, line by line in file order, whether an entry of the playlist is on
// an earlier line too, byte for byte. It keeps a hash of each entry met first
// and where its line starts, not the entry itself, so a list of ten million
// lines costs a table of 16 bytes a slot; an entry whose hash matches is read
// back from the file and compared whole.
class RepeatIndex {
public:
    // `fd`: the playlist being read, for reading earlier lines back (pread,
    // so a sequential read of the same descriptor goes on undisturbed);
    // `lines`: at most how many lines will be asked about; `path` names the
    // file in the error a failed read raises. `hash` is for tests (entries
    // that all collide); by default Qt's hash of the bytes.
    using Hash = size_t (*)(QByteArrayView entry);
    RepeatIndex(int fd, qsizetype lines, const QByteArray &path, Hash hash = nullptr);

    // For the line at `offset` holding `entry`: the number given to the
    // earlier line holding the same entry, or -1 when there is none, and then
    // this line is recorded under `number`.
    qsizetype earlierCopy(QByteArrayView entry, qint64 offset, qsizetype number);

private:
    struct Slot {
        quint32 tag = 0;
        quint32 number = 0;
        qint64 offset = -1; // -1: empty
    };

    bool lineHolds(qint64 offset, QByteArrayView entry);

    int m_fd;
    QByteArray m_path;
    Hash m_hash;
    std::vector<Slot> m_slots;
    size_t m_mask = 0;
    std::vector<char> m_line;
};
