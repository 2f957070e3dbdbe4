/*
 * Cuts the text first, then blanks control characters one for one.
 */
#include "mpris/desktoptext.h"

QString DesktopText(QString text)
{
    if (text.size() > kDesktopTextMax) {
        qsizetype cut = kDesktopTextMax;
        // A high surrogate at index 1023 goes too, leaving 1023 units.
        if (text.at(cut - 1).isHighSurrogate())
            --cut;
        text.truncate(cut);
    }
    for (QChar &c : text) {
        const char16_t code = c.unicode();
        if (code < 0x20 || (code >= 0x7f && code <= 0x9f))
            c = QLatin1Char(' ');
    }
    return text;
}
