/*
 * Packs names end to end and records where each ends; a name begins at the previous end, so both
 * containers must change together.
 */
#include "playlist/namelist.h"

NameList::NameList(std::initializer_list<QByteArrayView> names)
{
    for (const QByteArrayView name : names)
        append(name);
}

void NameList::append(QByteArrayView name)
{
    m_bytes.insert(m_bytes.end(), name.begin(), name.end());
    m_ends.push_back(qsizetype(m_bytes.size()));
}

void NameList::reserve(qsizetype names, qsizetype bytes)
{
    m_ends.reserve(names);
    m_bytes.reserve(size_t(bytes));
}

void NameList::clear()
{
    m_bytes.clear();
    m_ends.clear();
}

QByteArrayView NameList::at(qsizetype index) const
{
    const qsizetype begin = beginOf(index);
    return QByteArrayView(m_bytes.data() + begin, endOf(index) - begin);
}

qsizetype NameList::nameAt(qsizetype position) const
{
    // Ends equal to `position` are passed over: for "abc", "" and "de" (ends 3, 3, 5), byte 3 is
    // in name 2.
    return m_ends.upperBound(position);
}
