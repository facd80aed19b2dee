#include "results/csvexport.h"

#include "base/filereplace.h"
#include "results/resultrows.h"

#include <QStringView>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace harvexa {

using namespace Qt::Literals::StringLiterals;

namespace {

// A field's text in UTF-8, quoted, with a quote inside written twice. Each CR
// and each LF becomes a middle dot, as MarkLineBreaks does, and a lone
// surrogate (half a pair cut from a page) or a NUL becomes U+FFFD, so the
// file stays valid UTF-8 that every reader takes. Writes at most three bytes
// per UTF-16 unit and the two quotes.
char *putField(char *out, QStringView text, bool apostrophe = false)
{
    *out++ = '"';
    if (apostrophe)
        *out++ = '\'';
    const char16_t *p = text.utf16();
    const char16_t *const end = p + text.size();
    // Nearly every unit of a directory's texts is printable ASCII: such units
    // go four at a time, with one test of the four for anything else
    // (a unit of 0x80 or more, or a control character below 0x20).
    constexpr uint64_t Lanes = 0x0001'0001'0001'0001;
    constexpr uint64_t NotAscii = 0xFF80 * Lanes;
    constexpr uint64_t TopBits = 0x8000 * Lanes;
    constexpr uint64_t Quotes = 0x22 * Lanes;
    while (p != end) {
        while (end - p >= 4) {
            uint64_t units;
            std::memcpy(&units, p, sizeof units);
            // With every unit below 0x80, a unit below 0x20 borrows into its
            // top bit, and so does a quote once the quotes are made zero.
            if ((units & NotAscii) != 0 || ((units - 0x20 * Lanes) & ~units & TopBits) != 0)
                break;
            const uint64_t quoteless = units ^ Quotes;
            if (((quoteless - Lanes) & ~quoteless & TopBits) != 0)
                break;
            const uint32_t bytes = uint32_t(units & 0xFF) | uint32_t((units >> 8) & 0xFF00)
                                   | uint32_t((units >> 16) & 0xFF0000) | uint32_t((units >> 24) & 0xFF000000);
            std::memcpy(out, &bytes, sizeof bytes);
            out += 4;
            p += 4;
        }
        if (p == end)
            break;
        char32_t c = *p++;
        if (c == u'\r' || c == u'\n')
            c = 0x00B7;
        else if (c == u'"')
            *out++ = '"';
        else if (c == 0)
            c = QChar::ReplacementCharacter;
        if (c < 0x80) {
            *out++ = char(c);
            continue;
        }
        if (QChar::isHighSurrogate(c) && p != end && QChar::isLowSurrogate(*p))
            c = QChar::surrogateToUcs4(char16_t(c), *p++);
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
    *out++ = '"';
    return out;
}

} // namespace

QByteArray CsvContent(const ResultRows &rows, const CsvOptions &options)
{
    // One pass that grows the buffer as it goes: the rows lie scattered in
    // memory, and a first pass only to size the buffer cost as much as the
    // writing.
    QByteArray bytes;
    qsizetype used = 0;
    const auto room = [&bytes, &used](qsizetype need) {
        if (bytes.size() - used < need)
            bytes.resize(std::max(2 * bytes.size(), used + need));
        return bytes.data() + used;
    };
    std::memcpy(room(3), "\xEF\xBB\xBF", 3);
    used = 3;
    const auto putLine
        = [&](std::span<const QStringView> parts, std::span<const int> partCounts, const QList<int> &widths) {
        // The worst case: three bytes per UTF-16 unit, quotes, apostrophe and
        // comma per part, CR LF per line, an empty "" and a comma per column
        // a padded cell lacks.
        qsizetype need = 2;
        for (QStringView part : parts)
            need += 3 * part.size() + 4;
        for (int width : widths)
            need += 3 * width;
        char *const begin = room(need);
        char *out = begin;
        qsizetype next = 0;
        for (qsizetype cell = 0; cell < qsizetype(partCounts.size()); ++cell) {
            const int count = partCounts[cell];
            const int width = std::max(count, widths.value(cell));
            for (int p = 0; p < width; ++p) {
                if (out != begin)
                    *out++ = ',';
                const QStringView part = p < count ? parts[next + p] : QStringView();
                out = putField(out, part, options.isFormula && options.isFormula(part));
            }
            next += count;
        }
        *out++ = '\r';
        *out++ = '\n';
        used += out - begin;
    };
    if (!options.header.isEmpty()) {
        const std::vector<QStringView> captions(options.header.cbegin(), options.header.cend());
        const std::vector<int> ones(captions.size(), 1);
        putLine(captions, ones, {});
    }
    // Every part of every cell is a field of its own: a cell cut into parts
    // spreads over as many columns.
    rows.forEachRowParts([&](std::span<const QStringView> parts, std::span<const int> partCounts) {
        putLine(parts, partCounts, options.partsPerField);
    });
    bytes.truncate(used);
    return bytes;
}

std::optional<QString> SaveRowsAsCsv(const ResultRows &rows, const QString &fileName, const CsvOptions &options)
{
    if (rows.rowCount() == 0)
        return std::nullopt;
    const QByteArray content = CsvContent(rows, options);
    if (const auto why = SaveFileAtomically(fileName, content))
        return CsvSaveFailureMessage(fileName, *why);
    return std::nullopt;
}

QString CsvSaveFailureMessage(const QString &fileName, const QString &reason)
{
    QString message = u"File "_s + fileName + u" cannot be saved! "_s + u"\n\r"_s
                      + u"Please retry later, or save to a different "_s + u"location on your computer..."_s;
    if (!reason.isEmpty())
        message += u"\n\n"_s + reason + u'.';
    return message;
}

} // namespace harvexa
