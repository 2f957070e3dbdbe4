#pragma once

#include <atomic>
#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>
#include <vector>

// Tells, line by line in file order, whether an entry of the playlist is on
// an earlier line too, byte for byte. It keeps a hash of each entry met first
// and where its line starts, not the entry itself, in 8 bytes a slot (with
// numbers, 12); an entry whose hash matches is read back from the file and
// compared whole. The table is sized for the lines expected and grows, read
// again from the file, when more come, so it never fills up.
class RepeatIndex {
public:
    // Whether earlierCopy() tells which earlier entry a repeat copies.
    enum class Numbers { Kept, NotKept };
    // `fd`: the playlist being read, for reading earlier lines back (pread,
    // so a sequential read of the same descriptor goes on undisturbed);
    // `lines`: how many lines are expected; `path` names the file in the
    // error a failed read raises; `cancel`, when set, stops a regrowth (it
    // raises). `hash` is for tests (entries that all collide); by default
    // Qt's hash of the bytes.
    using Hash = size_t (*)(QByteArrayView entry);
    RepeatIndex(int fd, qsizetype lines, const QByteArray &path, Numbers numbers,
                const std::atomic<bool> *cancel = nullptr, Hash hash = nullptr);

    // Bytes of the file the caller holds already, starting at offset `at`:
    // an earlier line among them is compared there, not read again.
    struct Held {
        qint64 at = 0;
        QByteArrayView bytes;
    };
    // For the line at `offset` holding `entry`, asked in file order from the
    // file's first line on: -1 when no earlier line holds the same entry (the
    // line is then recorded as the next of the entries met first); otherwise
    // the place of the earlier entry among the entries met first (counted from
    // 0, when numbers are kept; 0 when they are not). An entry longer than a
    // path (`overlong`) is never taken for a repeat, nor recorded.
    qsizetype earlierCopy(QByteArrayView entry, qint64 offset, bool overlong = false);
    // The same with the entry's hash(), worked out ahead so that the slot it
    // starts at can be fetched from memory meanwhile (prefetch()).
    qsizetype earlierCopy(QByteArrayView entry, size_t hash, qint64 offset, Held held);
    size_t hash(QByteArrayView entry) const { return m_hash(entry); }
    void prefetch(size_t hash) const { __builtin_prefetch(&m_slots[hash & m_mask]); }
    // How many entries were met first.
    qsizetype firsts() const { return m_firsts; }
    // Bytes the table takes.
    size_t tableBytes() const;

private:
    static constexpr int kOffsetBits = 40;

    void record(size_t at, size_t hash, qint64 offset);
    void grow(qint64 upTo);
    bool lineHolds(qint64 offset, QByteArrayView entry, Held held);
    void keepLine(qint64 offset, QByteArrayView line);

    int m_fd;
    QByteArray m_path;
    Numbers m_numbers;
    const std::atomic<bool> *m_cancel;
    Hash m_hash;
    // Each slot: the line's offset + 1 in the low 40 bits (0: empty), the
    // top 24 bits of the entry's hash above them.
    std::vector<quint64> m_slots;
    std::vector<quint32> m_slotNumbers; // beside m_slots, when numbers are kept
    size_t m_mask = 0;
    size_t m_used = 0;
    size_t m_limit = 0; // slots that may be used before the table grows
    qsizetype m_firsts = 0;
    std::vector<char> m_line;
    // Earlier lines found to be copied, kept by their offset: an entry copied
    // many times is compared here, not read back each time.
    struct KeptLine {
        qint64 offset = -1;
        QByteArray line; // with its line end
    };
    std::vector<KeptLine> m_keptLines;
};
