#pragma once

#include "playlist/namelist.h"

#include <atomic>
#include <QString>
#include <string>
#include <vector>

// Whether a row's text (its number, ". " and its name) holds a typed text, both
// case-folded as the name order folds names, and which row is the next to
// hold it. The names are searched where they lie, in the list's own buffer:
// nothing is copied or folded ahead.
class RowTextMatcher {
public:
    static constexpr qsizetype noRow = -1;
    // The search was told to stop before it knew.
    static constexpr qsizetype stopped = -2;

    explicit RowTextMatcher(const QString &text);

    bool isEmpty() const { return m_needle.empty(); }
    // The first row in [first, end) whose text holds the text, or noRow.
    // Looks at `stop` every so often and answers `stopped` once it is true.
    qsizetype findIn(const NameList &names, qsizetype first, qsizetype end,
                     const std::atomic<bool> &stop) const;
    // The first row from `from` on whose text holds the text, going round past
    // the last row to the first; noRow when none does.
    qsizetype findFrom(const NameList &names, qsizetype from, const std::atomic<bool> &stop) const;
    // Whether the text of row `row`, whose name is `name`, holds the text.
    bool rowMatches(qsizetype row, QByteArrayView name) const;

private:
    // One way the first character of the text can be written: its UTF-8 bytes.
    struct FirstCharForm {
        unsigned char bytes[4];
        int length;
    };

    void setNumberPart();
    qsizetype findInNames(const NameList &names, qsizetype first, qsizetype end,
                          const std::atomic<bool> &stop) const;
    qsizetype findWithNumbers(const NameList &names, qsizetype first, qsizetype end,
                              const std::atomic<bool> &stop) const;
    qsizetype nextMarker(const unsigned char *bytes, qsizetype from, qsizetype limit) const;
    qsizetype matchRest(const unsigned char *bytes, qsizetype at, qsizetype limit,
                        size_t from) const;
    qsizetype findInNumbers(const NameList &names, qsizetype first, qsizetype last,
                            const std::atomic<bool> &stop) const;
    qsizetype findNumberContaining(qsizetype first, qsizetype last) const;
    qsizetype findNumberEnding(const NameList &names, qsizetype first, qsizetype last,
                               const std::atomic<bool> &stop) const;
    bool numberMatches(qsizetype row, QByteArrayView name) const;

    std::u32string m_needle;
    std::vector<FirstCharForm> m_firstForms;
    // The last bytes of the first character's forms: a match is looked for
    // only where one of them stands.
    std::vector<unsigned char> m_markers;
    bool m_isMarker[256] = {};
    // The first bytes of the second character's forms, which follow a marker
    // (every byte when the text has one character).
    std::vector<unsigned char> m_secondLeads;
    bool m_isSecondLead[256] = {};
    // How the text may begin inside a row's number and the ". " after it.
    enum class NumberPart {
        None,          // it cannot: the text holds a name's characters only
        Digits,        // the text is digits, which the number may hold
        DigitsThenDot, // digits that end the number, then ". " and the name's start
        Any,           // anything else that starts with a space or a dot
    };
    NumberPart m_numberPart = NumberPart::None;
    // The digits the text begins with.
    qsizetype m_leadingDigits = 0;
};
