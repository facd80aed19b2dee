#include "results/csvexport.h"

#include "capture/textclean.h"
#include "results/resultrows.h"

#include <QSaveFile>
#include <QStringView>

namespace harvexa {

using namespace Qt::Literals::StringLiterals;

namespace {

// UTF-16 to UTF-8 where a lone surrogate becomes U+FFFD: a grid text can carry
// half a pair cut from a page, and the file must stay valid UTF-8. Writes at
// most three bytes per UTF-16 unit.
char *putUtf8(char *out, QStringView text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), text[++i].unicode());
        else if (QChar::isSurrogate(c))
            c = QChar::ReplacementCharacter;

        if (c < 0x80) {
            *out++ = char(c);
        } else if (c < 0x800) {
            *out++ = char(0xC0 | (c >> 6));
            *out++ = char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *out++ = char(0xE0 | (c >> 12));
            *out++ = char(0x80 | ((c >> 6) & 0x3F));
            *out++ = char(0x80 | (c & 0x3F));
        } else {
            *out++ = char(0xF0 | (c >> 18));
            *out++ = char(0x80 | ((c >> 12) & 0x3F));
            *out++ = char(0x80 | ((c >> 6) & 0x3F));
            *out++ = char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

char *putField(char *out, const QString &text)
{
    *out++ = '"';
    out = putUtf8(out, MarkLineBreaks(text));
    *out++ = '"';
    return out;
}

} // namespace

QByteArray csvContent(const ResultRows &rows)
{
    const int count = rows.rowCount();
    // Room for the worst case: three bytes per UTF-16 unit, quotes and comma
    // per text, CR LF per line, the byte-order mark.
    qsizetype size = 3;
    for (int i = 0; i < count; ++i) {
        size += 3 * rows.rowText(i).size() + 4;
        for (const QString &sub : rows.subTexts(i))
            size += 3 * sub.size() + 3;
    }
    QByteArray bytes(size, Qt::Uninitialized);
    char *const begin = bytes.data();
    char *out = begin;
    for (char c : {'\xEF', '\xBB', '\xBF'})
        *out++ = c;
    for (int i = 0; i < count; ++i) {
        out = putField(out, rows.rowText(i));
        for (const QString &sub : rows.subTexts(i)) {
            *out++ = ',';
            out = putField(out, sub);
        }
        *out++ = '\r';
        *out++ = '\n';
    }
    bytes.truncate(out - begin);
    return bytes;
}

std::optional<QString> MySaveToCSV(const ResultRows &rows, const QString &fileName)
{
    if (rows.rowCount() == 0)
        return std::nullopt;
    const QByteArray content = csvContent(rows);
    QSaveFile file(fileName);
    file.setDirectWriteFallback(false);
    // Unbuffered, so that a short write (a full disk) shows in write()'s count:
    // through Qt's write buffer it goes unreported and commit() would rename a
    // truncated file over the previous one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return csvSaveFailureMessage(fileName);
    if (file.write(content) != content.size()) {
        file.cancelWriting(); // the temporary is removed, the target untouched
        return csvSaveFailureMessage(fileName);
    }
    if (!file.commit())
        return csvSaveFailureMessage(fileName);
    return std::nullopt;
}

QString csvSaveFailureMessage(const QString &fileName)
{
    return u"File "_s + fileName + u" cannot be saved! "_s + u"\n\r"_s
           + u"Please retry later, or save to a different "_s + u"location on your computer..."_s;
}

} // namespace harvexa
