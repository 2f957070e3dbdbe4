#pragma once

#include "core/pagerelease.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

// Offsets that never go down (where the lines of a file start, where names
// end in a buffer), held in about two bytes each instead of eight: of every
// block of 64 the first is kept whole and the others as their distance from
// it, in 16 bits. A block whose offsets spread further (lines or names of a
// kilobyte on average) keeps its 64 whole, apart from the others.
class OffsetList {
public:
    OffsetList() = default;
    OffsetList(std::initializer_list<std::int64_t> offsets);

    // `offset` is not below back() and not negative.
    void push_back(std::int64_t offset);
    void pop_back();
    // Room for `count` offsets in all, so that a load of a known size never copies.
    void reserve(std::ptrdiff_t count);
    void clear();

    std::ptrdiff_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    std::int64_t operator[](std::ptrdiff_t index) const
    {
        const std::int64_t first = m_firsts[size_t(index >> kBlockBits)];
        return first >= 0 ? first + m_near[size_t(index)]
                          : m_wide[size_t(-1 - first) * kBlock + size_t(index & (kBlock - 1))];
    }
    std::int64_t back() const { return m_last; }
    // The first index whose offset is above `offset`; size() when there is none.
    std::ptrdiff_t upperBound(std::int64_t offset) const;

    // Before a long list is freed on a thread of its own (DisposeInBackground).
    friend void ReleasePagesGradually(OffsetList &list)
    {
        ::ReleasePagesGradually(list.m_firsts);
        ::ReleasePagesGradually(list.m_near);
        ::ReleasePagesGradually(list.m_wide);
    }

private:
    static constexpr int kBlockBits = 6;
    static constexpr std::ptrdiff_t kBlock = std::ptrdiff_t(1) << kBlockBits;
    static constexpr std::int64_t kNearMost = 0xFFFF;

    void widenLastBlock();

    // Per block: its first offset, or, for a block kept whole, -1 - its place in m_wide.
    std::vector<std::int64_t> m_firsts;
    // Per offset: its distance from its block's first (0 in a block kept whole).
    std::vector<std::uint16_t> m_near;
    // The blocks kept whole, kBlock offsets each.
    std::vector<std::int64_t> m_wide;
    std::ptrdiff_t m_size = 0;
    std::int64_t m_last = 0;
};
