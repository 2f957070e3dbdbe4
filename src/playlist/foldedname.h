#pragma once

#include "playlist/namefold.h"

#include <array>
#include <vector>

// The case-folded code points of one name, decoded with FoldUtf8. Short
// names, nearly all of them, need no allocation.
class FoldedName {
public:
    FoldedName(const char *bytes, qsizetype length);
    FoldedName(const FoldedName &) = delete;
    FoldedName &operator=(const FoldedName &) = delete;

    // False when the bytes are not valid UTF-8.
    bool isValid() const { return m_count >= 0; }
    const char32_t *data() const { return m_chars; }
    qsizetype size() const { return m_count; }

private:
    static constexpr qsizetype stackLength = 256;
    std::array<char32_t, stackLength> m_onStack;
    std::vector<char32_t> m_onHeap;
    char32_t *m_chars;
    qsizetype m_count;
};
