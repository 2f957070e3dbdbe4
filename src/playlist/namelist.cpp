#include "playlist/namelist.h"

void NameList::append(QByteArrayView name)
{
    m_bytes.append(name);
    m_ends.push_back(m_bytes.size());
}

void NameList::reserve(qsizetype names, qsizetype bytes)
{
    m_ends.reserve(size_t(names));
    m_bytes.reserve(bytes);
}

void NameList::clear()
{
    m_bytes.clear();
    m_ends.clear();
}

QByteArrayView NameList::at(qsizetype index) const
{
    const qsizetype begin = index == 0 ? 0 : m_ends[size_t(index - 1)];
    return QByteArrayView(m_bytes).sliced(begin, m_ends[size_t(index)] - begin);
}
