#include "playlist/rowtext.h"

#include <cstring>
#include <QChar>
#include <QStringView>

namespace {

bool isContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Characters that draw nothing, or that reorder or break the text around them:
// control codes, format characters (the bidirectional overrides, embeddings,
// isolates and marks, zero-width spaces and joiners) and line and paragraph
// separators.
bool isHidden(char32_t code)
{
    // Most names are printable ASCII: answered without the category table,
    // since every row painted, searched or read aloud comes through here.
    if (code >= 0x20 && code < 0x7F)
        return false;
    switch (QChar::category(code)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

// `text` with every hidden character written out as "⟨U+202E⟩", so that
// a name shows what it holds: "\u202Egnp.mp3" is not drawn as "3pm.png".
QString withHiddenShown(const QString &text)
{
    QString shown;
    qsizetype copied = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t code = text[i].unicode();
        const bool pair =
            text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        if (pair)
            code = QChar::surrogateToUcs4(text[i], text[i + 1]);
        if (isHidden(code)) {
            shown += QStringView(text).sliced(copied, i - copied);
            shown += QChar(0x27E8) +
                     QStringLiteral("U+%1").arg(uint(code), 4, 16, QChar(u'0')).toUpper() +
                     QChar(0x27E9);
            copied = i + (pair ? 2 : 1);
        }
        if (pair)
            ++i;
    }
    if (copied == 0)
        return text;
    shown += QStringView(text).sliced(copied);
    return shown;
}

} // namespace

QByteArrayView RowName(QByteArrayView line)
{
    // memrchr: this runs once per line of the playlist at every load.
    const auto *slash = static_cast<const char *>(::memrchr(line.data(), '/', size_t(line.size())));
    return slash ? line.sliced(slash + 1 - line.data()) : line;
}

// A longer name keeps its start and its end (where the extension is) around an
// ellipsis: only so many bytes are decoded, and the row's layout never sees more.
// Cuts fall on UTF-8 character starts, so no character is torn.
QString RowText(qsizetype index, QByteArrayView name)
{
    const QString number = QString::number(index + 1) + QStringLiteral(". ");
    if (name.size() <= kRowNameMaxBytes)
        return number + withHiddenShown(QString::fromUtf8(name));
    qsizetype head = kRowNameMaxBytes / 2;
    while (head > 0 && isContinuationByte(name[head]))
        --head;
    qsizetype tail = name.size() - (kRowNameMaxBytes - kRowNameMaxBytes / 2 - 1);
    while (tail < name.size() && isContinuationByte(name[tail]))
        ++tail;
    return number + withHiddenShown(QString::fromUtf8(name.first(head))) + QChar(0x2026) +
           withHiddenShown(QString::fromUtf8(name.sliced(tail)));
}
