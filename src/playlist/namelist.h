#pragma once

#include "core/offsetlist.h"
#include "core/pagerelease.h"

#include <initializer_list>
#include <QByteArrayView>
#include <vector>

// The names of many entries packed into one buffer: a list of a million
// names costs a few allocations instead of a million, and each name about two
// bytes beside its own.
class NameList {
public:
    NameList() = default;
    NameList(std::initializer_list<QByteArrayView> names);

    void append(QByteArrayView name);
    void reserve(qsizetype names, qsizetype bytes);
    void clear();

    qsizetype size() const { return m_ends.size(); }
    bool isEmpty() const { return m_ends.empty(); }
    QByteArrayView at(qsizetype index) const;

    // All names' bytes, one after the other, and where name `index` lies in them.
    const char *bytes() const { return m_bytes.data(); }
    qsizetype byteSize() const { return qsizetype(m_bytes.size()); }
    // Room for bytes before the buffer moves (reserve()).
    qsizetype byteCapacity() const { return qsizetype(m_bytes.capacity()); }
    qsizetype beginOf(qsizetype index) const { return index == 0 ? 0 : m_ends[index - 1]; }
    qsizetype endOf(qsizetype index) const { return m_ends[index]; }
    // The name whose bytes hold byte `position` of bytes().
    qsizetype nameAt(qsizetype position) const;

    // Before a long list is freed on a thread of its own (DisposeInBackground).
    friend void ReleasePagesGradually(NameList &names)
    {
        ::ReleasePagesGradually(names.m_bytes);
        ReleasePagesGradually(names.m_ends);
    }

private:
    std::vector<char> m_bytes;
    OffsetList m_ends;
};
