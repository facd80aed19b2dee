#include "results/csvexport.h"

#include "capture/textclean.h"
#include "results/resultrows.h"

#include <QSaveFile>
#include <QStringView>

#include <algorithm>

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
        // Nearly every unit of a directory's texts is ASCII.
        if (c < 0x80) {
            *out++ = char(c);
            continue;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), text[++i].unicode());
        else if (QChar::isSurrogate(c))
            c = QChar::ReplacementCharacter;

        if (c < 0x800) {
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
    // MarkLineBreaks copies every text it is given, and few hold a line break:
    // the copies were a third of the export's time.
    const auto isLineBreak = [](QChar c) { return c == u'\r' || c == u'\n'; };
    if (std::any_of(text.cbegin(), text.cend(), isLineBreak))
        out = putUtf8(out, MarkLineBreaks(text));
    else
        out = putUtf8(out, text);
    *out++ = '"';
    return out;
}

} // namespace

QByteArray csvContent(const ResultRows &rows)
{
    const int count = rows.rowCount();
    // One pass that grows the buffer as it goes: the rows lie scattered in
    // memory, and a first pass only to size the buffer cost as much as the
    // writing. The lists are held const, since a range-for over a shared,
    // non-const list detaches it and copies every row's list.
    QByteArray bytes;
    qsizetype used = 0;
    const auto room = [&bytes, &used](qsizetype need) {
        if (bytes.size() - used < need)
            bytes.resize(std::max(2 * bytes.size(), used + need));
        return bytes.data() + used;
    };
    char *out = room(3);
    for (char c : {'\xEF', '\xBB', '\xBF'})
        *out++ = c;
    used = 3;
    for (int i = 0; i < count; ++i) {
        const QString rowText = rows.rowText(i);
        const QStringList subs = rows.subTexts(i);
        // The worst case: three bytes per UTF-16 unit, quotes and comma per
        // text, CR LF per line.
        qsizetype need = 3 * rowText.size() + 4;
        for (const QString &sub : subs)
            need += 3 * sub.size() + 3;
        char *const begin = room(need);
        out = putField(begin, rowText);
        for (const QString &sub : subs) {
            *out++ = ',';
            out = putField(out, sub);
        }
        *out++ = '\r';
        *out++ = '\n';
        used += out - begin;
    }
    bytes.truncate(used);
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
