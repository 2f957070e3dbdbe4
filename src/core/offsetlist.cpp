/*
 * Appends to and searches a non-decreasing series kept in blocks of 64. The sign of a block's
 * entry in m_firsts tells where its offsets are: not negative, in m_near; negative, in m_wide. A
 * block starts near, turns wide at the first offset that does not fit, and stays so until it is
 * popped empty.
 */
#include "core/offsetlist.h"

OffsetList::OffsetList(std::initializer_list<std::int64_t> offsets)
{
    for (const std::int64_t offset : offsets)
        push_back(offset);
}

void OffsetList::push_back(std::int64_t offset)
{
    const std::ptrdiff_t place = m_size & (kBlock - 1);
    if (place == 0) {
        m_firsts.push_back(offset);
    } else if (const std::int64_t first = m_firsts.back();
               first < 0 || offset - first > kNearMost) {
        // With a first of 1000, offset 66535 is still near (65535 away) and 66536 widens the
        // block.
        if (first >= 0)
            widenLastBlock();
        // Read again, since widening has just changed the entry: -1 leads to wide block 0, -3 to
        // block 2.
        m_wide[size_t(-1 - m_firsts.back()) * kBlock + size_t(place)] = offset;
        // Keeps one entry per offset, so that operator[] can index m_near directly in later
        // blocks.
        m_near.push_back(0);
        ++m_size;
        m_last = offset;
        return;
    }
    m_near.push_back(std::uint16_t(offset - m_firsts.back()));
    ++m_size;
    m_last = offset;
}

// The last block's offsets so far move to a block kept whole of their own.
void OffsetList::widenLastBlock()
{
    const std::int64_t first = m_firsts.back();
    const size_t wide = m_wide.size() / size_t(kBlock);
    const size_t begin = size_t(m_size & ~(kBlock - 1));
    m_wide.resize(m_wide.size() + size_t(kBlock), 0);
    for (size_t i = begin; i < size_t(m_size); ++i) {
        m_wide[wide * size_t(kBlock) + (i - begin)] = first + m_near[i];
        m_near[i] = 0;
    }
    // The extra -1 keeps wide block 0 apart from a first offset of 0.
    m_firsts.back() = -1 - std::int64_t(wide);
}

void OffsetList::pop_back()
{
    // The list must not be empty.
    --m_size;
    m_near.pop_back();
    if ((m_size & (kBlock - 1)) == 0) {
        // Wide blocks are added in order, so the last block's 64 places end m_wide.
        if (m_firsts.back() < 0)
            m_wide.resize(m_wide.size() - size_t(kBlock));
        m_firsts.pop_back();
    }
    m_last = m_size > 0 ? (*this)[m_size - 1] : 0;
}

void OffsetList::reserve(std::ptrdiff_t count)
{
    m_near.reserve(size_t(count));
    m_firsts.reserve(size_t(count / kBlock + 1));
}

void OffsetList::clear()
{
    m_firsts.clear();
    m_near.clear();
    m_wide.clear();
    m_size = 0;
    m_last = 0;
}

std::ptrdiff_t OffsetList::upperBound(std::int64_t offset) const
{
    std::ptrdiff_t low = 0;
    std::ptrdiff_t high = m_size;
    while (low < high) {
        const std::ptrdiff_t middle = low + (high - low) / 2;
        // Equal offsets are passed over: in 0, 5, 5, 9 the result for 5 is 3.
        if ((*this)[middle] <= offset)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}
