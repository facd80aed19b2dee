/*
 * Names a proposed field. KindName tries its sources in turn and keeps the first that gives a
 * non-empty name: the caption line's text, the inline caption, the table header of the line's
 * column, the recogniser's caption for links and told kinds, the words that all the lines' ids and
 * classes share, and last the captions of `recogniser` and `holds`. ColumnCaption counts TD cells
 * from the record's start to find the column. It then looks the column up among the TH lines just
 * before the first record.
 */
#include "workbench/propose/fieldnames.h"

#include <QRegularExpression>

#include <algorithm>

namespace harvexa::propose {

using namespace Qt::StringLiterals;

namespace {

// A caption's words, without the colons at its end.
QString CaptionFromText(QString text)
{
    text = text.trimmed();
    // Trims first so that colons before trailing blanks are reached: "Phone: :" gives "Phone:"
    // after one pass of trimming, then "Phone".
    while (text.endsWith(u':'))
        text.chop(1);
    return text.trimmed();
}

// The texts of a table's header cells: the TH lines right before the first record.
QStringList HeaderCells(const QList<Line> &lines, int firstRecord)
{
    QStringList cells;
    for (int i = firstRecord - 1; i >= 0 && lines[i].tag() == u"TH"; --i)
        cells.prepend(CaptionFromText(lines[i].value));
    return cells;
}

// The table column a record's line stands in, from 1: the cells that open
// before it in the record, its own included; 0 outside a table.
int ColumnOf(const QList<Line> &lines, int recordStart, int line)
{
    int column = 0;
    // The record's own line is counted too, so a line in the third TD of its record is column 3.
    for (int i = recordStart; i <= line; ++i) {
        if (lines[i].tag() == u"TD")
            ++column;
    }
    return column;
}

} // namespace

QString ColumnCaption(const QList<int> &lineOf, const QList<Line> &lines, const Records &records)
{
    const QStringList header = HeaderCells(lines, records.start.front());
    const auto r = std::find_if(lineOf.begin(), lineOf.end(), [](int i) { return i >= 0; }) - lineOf.begin();
    // r is the first record that has a line of the kind. Column 0, outside a table, asks
    // header.value for index -1, which gives an empty string, as does a column past the header's
    // cells.
    return header.value(ColumnOf(lines, records.start[r], lineOf[r]) - 1);
}

QString CaptionFromLabels(const QList<PageLine> &lines)
{
    static const QStringList headings = {u"H1"_s, u"H2"_s, u"H3"_s, u"H4"_s, u"H5"_s, u"H6"_s, u"STRONG"_s, u"B"_s};
    const QString first = lines.front().idAndClass();
    // A heading or bold tag with no id or class is taken for the record's name.
    if (first.isEmpty() && headings.contains(lines.front().tag()))
        return QStringLiteral("name");
    static const QRegularExpression nonLetters(QStringLiteral("[^\\p{L}]+"));
    const auto wordsOf = [](const QString &text) {
        QStringList words;
        for (const QString &word : text.split(nonLetters, Qt::SkipEmptyParts)) {
            // What is left of an id like "m12n" says nothing.
            if (word.size() >= 3)
                words.append(word);
        }
        return words;
    };
    // Tries the part after the last "__" first, then the whole id and class. For
    // "listing__phone-number", "phone" and "number" are kept when every line's ids and classes
    // carry them.
    const qsizetype part = first.lastIndexOf(u"__");
    for (const QString &text : {part >= 0 ? first.mid(part + 2) : QString(), first}) {
        QStringList common;
        for (const QString &word : wordsOf(text)) {
            if (!common.contains(word) && std::all_of(lines.begin(), lines.end(), [&](const PageLine &line) {
                    return wordsOf(line.idAndClass()).contains(word);
                }))
                common.append(word);
        }
        if (!common.isEmpty())
            return common.join(u' ');
    }
    return QString();
}

QString KindName(const LineKind &kind, Recogniser recogniser, Recogniser holds, const QList<Line> &lines,
                 const Records &records, const QList<CaptionLine> &captions)
{
    QString name = kind.caption >= 0 ? CaptionFromText(captions[kind.caption].value) : QString();
    if (name.isEmpty())
        name = CaptionFromText(kind.inlineCaption);
    if (name.isEmpty())
        name = ColumnCaption(kind.lineOf, lines, records);
    // A link or a kind told by what it holds is named by its recogniser before its ids and classes
    // are tried.
    if (name.isEmpty() && (lines[FirstLine(kind.lineOf)].isLink() || kind.told))
        name = RecogniserCaption(recogniser);
    if (name.isEmpty())
        name = CaptionFromLabels(LabelsOf(kind.lineOf, lines));
    if (name.isEmpty())
        name = RecogniserCaption(recogniser);
    if (name.isEmpty())
        name = RecogniserCaption(holds);
    return name;
}
} // namespace harvexa::propose
