#pragma once

#include <QByteArrayView>
#include <vector>

// The names of many entries packed into one buffer: a list of a million
// names costs two allocations instead of a million.
class NameList {
public:
    void append(QByteArrayView name);
    void reserve(qsizetype names, qsizetype bytes);
    void clear();

    qsizetype size() const { return qsizetype(m_ends.size()); }
    bool isEmpty() const { return m_ends.empty(); }
    QByteArrayView at(qsizetype index) const;

private:
    std::vector<char> m_bytes;
    std::vector<qsizetype> m_ends;
};
