#include "workbench/propose/lines.h"

#include "workbench/propose/recognisers.h"

#include <QHash>
#include <QPair>

#include <algorithm>

namespace harvexa::propose {

namespace {

// Appends the lines of one page's text to lines.
void ReadLines(const QString &pageText, int page, QList<Line> &lines)
{
    for (PageLine &line : ParsePageText(pageText).lines)
        lines.append({std::move(line), page});
}

// Text with every run of digits replaced by DigitRun.
QString WithDigitRunsMarked(QStringView text)
{
    QString out;
    bool inRun = false;
    for (const QChar c : text) {
        if (c.isDigit()) {
            if (!inRun)
                out.append(QChar(DigitRun));
            inRun = true;
            continue;
        }
        inRun = false;
        out.append(c);
    }
    return out;
}

// The tag alone (with OH or IT for a link): lines whose class changes from
// record to record ("odd", "even").
QString TagKey(const PageLine &line)
{
    return line.isLink() ? line.tag() + line.label.right(2) : line.tag();
}

// The line label up to its first blank, digit runs generalised: elements
// that carry the record's number and, in some records, another class
// ("m2c alt" beside "m1c").
QString StemKey(const PageLine &line)
{
    const QString tag = line.tag();
    QStringView rest = QStringView(line.label).sliced(tag.size());
    if (line.isLink())
        rest.chop(2);
    if (const qsizetype blank = rest.indexOf(u' '); blank >= 0)
        rest.truncate(blank);
    return tag + WithDigitRunsMarked(rest) + (line.isLink() ? line.label.right(2) : QString());
}

// The lines after line i whose texts make up its text, with nothing but
// blanks and marks between them: an element that wraps its children side by
// side (a card's inline parts, a row of buttons; what wraps one child alone
// is the same value twice). Empty when its text holds more than its
// children's.
QList<int> WrappedLines(const QList<Line> &lines, int i)
{
    const QString &value = lines[i].value;
    QString rest = value;
    QList<int> children;
    qsizetype at = 0;
    for (int j = i + 1; j < lines.size() && j <= i + 24 && lines[j].page == lines[i].page; ++j) {
        const QString &text = lines[j].value;
        if (lines[j].isLinkMarkup() || text.isEmpty())
            continue;
        const qsizetype found = value.indexOf(text, at);
        if (found < 0) {
            // A child's child, whose text its parent gave already.
            if (value.left(at).contains(text))
                continue;
            break;
        }
        children.append(j);
        at = found + text.size();
        rest.replace(text, QString());
        if (at >= value.size())
            break;
    }
    if (std::any_of(rest.begin(), rest.end(), [](QChar c) { return c.isLetterOrNumber(); }))
        return {};
    return children;
}

// What each line is beside the lines after it on its page, and what it holds.
QList<LineFacts> Facts(const QList<Line> &lines)
{
    QList<LineFacts> facts(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &value = lines[i].value;
        if (i + 1 < lines.size() && lines[i + 1].page == lines[i].page && !lines[i].isLinkMarkup()) {
            const QString &next = lines[i + 1].value;
            const QList<int> wrapped = WrappedLines(lines, int(i));
            // A labelled element of one line that wraps a few unlabelled
            // parts (an address of street, postcode and town) is one value.
            const bool oneValue = !wrapped.isEmpty() && wrapped.size() <= 3 && !lines[i].idAndClass().isEmpty()
                                  && !value.contains(u'\u00B7')
                                  && std::all_of(wrapped.begin(), wrapped.end(), [&](int j) {
                                         return lines[j].idAndClass().isEmpty() && !lines[j].isLink();
                                     });
            if (oneValue) {
                for (int j = int(i) + 1; j <= wrapped.back(); ++j)
                    facts[j].part = true;
            } else {
                facts[i].container = (!next.isEmpty() && value.size() > next.size() && value.contains(next)
                                      && (value.contains(u'\u00B7') || value.contains(u'\t')))
                                     || wrapped.size() > 1;
                facts[i].aroundLink = wrapped.size() == 1 && lines[wrapped.front()].isLink();
            }
        }
        facts[i].phone = HasPhone(value);
        facts[i].email = HasEmail(value);
    }
    return facts;
}

} // namespace

Pages ReadPages(const QString &pageText, const QString &nextPageText)
{
    Pages pages;
    pages.texts.append(pageText);
    if (!nextPageText.isEmpty() && nextPageText != pageText)
        pages.texts.append(nextPageText);
    for (qsizetype p = 0; p < pages.texts.size(); ++p) {
        const int from = int(pages.lines.size());
        ReadLines(pages.texts[p], int(p), pages.lines);
        pages.spans.append({from, int(pages.lines.size())});
    }
    if (pages.spans.size() > 1 && pages.spans[1].from == pages.spans[1].to) {
        pages.spans.removeLast();
        pages.texts.removeLast();
    }
    pages.facts = Facts(pages.lines);
    return pages;
}

const PageSpan &PageOfLine(const QList<PageSpan> &pages, int line)
{
    for (const PageSpan &page : pages) {
        if (line < page.to)
            return page;
    }
    return pages.back();
}

QList<int> OnPage(const QList<int> &positions, const PageSpan &page)
{
    QList<int> on;
    for (int p : positions) {
        if (p >= page.from && p < page.to)
            on.append(p);
    }
    return on;
}

int FirstLine(const QList<int> &lineOf)
{
    return *std::find_if(lineOf.begin(), lineOf.end(), [](int i) { return i >= 0; });
}

QStringList ValuesOf(const QList<int> &lineOf, const QList<Line> &lines)
{
    QStringList values;
    for (int i : lineOf) {
        if (i >= 0)
            values.append(lines[i].value);
    }
    return values;
}

QList<PageLine> LabelsOf(const QList<int> &lineOf, const QList<Line> &lines)
{
    QList<PageLine> labels;
    for (int i : lineOf) {
        if (i >= 0)
            AppendLabel(labels, lines[i]);
    }
    return labels;
}

void AppendLabel(QList<PageLine> &lines, const PageLine &line)
{
    if (std::none_of(lines.begin(), lines.end(), [&](const PageLine &l) { return l.label == line.label; }))
        lines.append(line);
}

QString DigitKey(const PageLine &line)
{
    const QString tag = line.tag();
    return tag + WithDigitRunsMarked(QStringView(line.label).sliced(tag.size()));
}

QString LevelKey(Level level, const PageLine &line)
{
    switch (level) {
    case Exact:
        return line.label;
    case Digits:
        return DigitKey(line);
    case Stem:
        return StemKey(line);
    case TagOnly:
    case LevelCount:
        break;
    }
    return TagKey(line);
}

QStringList LineShapes(const QList<Line> &lines)
{
    QHash<QPair<int, QString>, int> stems;
    for (const Line &line : lines)
        ++stems[{line.page, StemKey(line)}];
    QStringList shapes;
    for (const Line &line : lines) {
        const QString stem = StemKey(line);
        shapes.append(stems.value({line.page, stem}) > 1 ? stem : TagKey(line));
    }
    return shapes;
}

} // namespace harvexa::propose
