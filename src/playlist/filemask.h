#pragma once

#include <QByteArray>
#include <vector>

// A file-name pattern as the folder import matches it: '*' stands for any run of
// characters (none included), '?' for exactly one, and letters match without regard
// to case. When the pattern and the name are both valid UTF-8, characters are code
// points and case is folded by Unicode's simple case folding ("ПІСНЯ" matches "пісня");
// a name that is not valid UTF-8 is compared byte by byte, folding ASCII letters only.
// An empty pattern matches nothing. Patterns joined by ';' ("*.mp3;*.ogg") match
// a name any one of them matches. The pattern is prepared once, so matching many
// names is cheap and allocates nothing for names up to 256 characters.
class FileMask {
public:
    FileMask() = default;
    explicit FileMask(const QByteArray &pattern);

    const QByteArray &pattern() const { return m_pattern; }
    bool isEmpty() const { return m_pattern.isEmpty(); }

    bool matches(const char *name, qsizetype length) const;
    bool matches(const QByteArray &name) const { return matches(name.constData(), name.size()); }

private:
    QByteArray m_pattern;
    // The pattern with ASCII letters folded, for names compared as bytes.
    QByteArray m_bytes;
    // The pattern as case-folded code points; empty when it is not valid UTF-8.
    std::vector<char32_t> m_chars;
    bool m_asciiOnly = true;
    // The patterns a pattern with ';' joins, each prepared on its own.
    std::vector<FileMask> m_alternatives;
};
