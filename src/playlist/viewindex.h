#pragma once

#include <cstdint>
#include <QByteArrayView>
#include <QHashFunctions>
#include <utility>
#include <vector>

// A hash set of byte strings that live elsewhere (in a packed buffer such as a
// NameList), each known by a number below 2^32 - 1 that keyOf(number) turns
// back into its bytes. The table is one array of numbers: ten million keys
// cost one allocation and one free instead of a node or a bucket block each.
template <typename KeyOf> class ViewIndex {
public:
    static constexpr std::int64_t kAbsent = -1;

    // Room for about `expected` keys before the table grows.
    ViewIndex(std::int64_t expected, KeyOf keyOf) : m_keyOf(std::move(keyOf))
    {
        m_slots.resize(slotsFor(expected));
    }

    // The number of the key equal to `key`, or kAbsent.
    std::int64_t find(QByteArrayView key) const
    {
        for (std::size_t slot = firstSlot(key);; slot = nextSlot(slot)) {
            const std::uint32_t held = m_slots[slot];
            if (held == 0)
                return kAbsent;
            if (m_keyOf(held - 1) == key)
                return held - 1;
        }
    }

    // Adds `key` as number `id` unless an equal key is held; either way the
    // number of the key held, and whether it was added.
    std::pair<std::uint32_t, bool> insert(QByteArrayView key, std::uint32_t id)
    {
        if ((m_size + 1) * 2 > m_slots.size())
            grow();
        std::size_t slot = firstSlot(key);
        for (; m_slots[slot] != 0; slot = nextSlot(slot)) {
            if (m_keyOf(m_slots[slot] - 1) == key)
                return {m_slots[slot] - 1, false};
        }
        m_slots[slot] = id + 1;
        ++m_size;
        return {id, true};
    }

    std::size_t size() const { return m_size; }

private:
    // A power of two at least twice `expected`: probes stay short.
    static std::size_t slotsFor(std::int64_t expected)
    {
        std::size_t slots = 16;
        while (slots < std::size_t(expected) * 2)
            slots *= 2;
        return slots;
    }
    std::size_t firstSlot(QByteArrayView key) const
    {
        // The process's seed: names from outside cannot be made to collide on purpose.
        return qHash(key, QHashSeed::globalSeed()) & (m_slots.size() - 1);
    }
    std::size_t nextSlot(std::size_t slot) const { return (slot + 1) & (m_slots.size() - 1); }

    void grow()
    {
        std::vector<std::uint32_t> old(m_slots.size() * 2, 0);
        old.swap(m_slots);
        for (const std::uint32_t held : old) {
            if (held == 0)
                continue;
            std::size_t slot = firstSlot(m_keyOf(held - 1));
            while (m_slots[slot] != 0)
                slot = nextSlot(slot);
            m_slots[slot] = held;
        }
    }

    KeyOf m_keyOf;
    // Per slot: a key's number + 1, or 0 where the slot is free.
    std::vector<std::uint32_t> m_slots;
    std::size_t m_size = 0;
};
