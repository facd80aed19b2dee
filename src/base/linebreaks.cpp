/*
 * Turns each CR and LF into a middle dot, so "\r\n" gives two.
 */
#include "base/textclean.h"

namespace harvexa {

QString MarkLineBreaks(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        if (c == u'\r' || c == u'\n')
            c = QChar(0x00B7);
    }
    return out;
}

} // namespace harvexa
