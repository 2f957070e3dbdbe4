/*
 * Decodes a name into the stack array, or past 256 bytes into a heap buffer.
 */
#include "playlist/foldedname.h"

FoldedName::FoldedName(const char *bytes, qsizetype length)
{
    m_chars = m_onStack.data();
    if (length > stackLength) {
        m_onHeap.resize(size_t(length));
        m_chars = m_onHeap.data();
    }
    m_count = FoldUtf8(bytes, length, m_chars);
}
