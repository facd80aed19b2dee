#include "workbench/propose/records.h"

#include "workbench/propose/labels.h"

#include "capture/extraction.h"
#include "base/regex.h"

#include <algorithm>

namespace harvexa::propose {

namespace {

// Field 0's line in each record, the labels that may cut the records and
// find it, and the lines no other field may take.
struct FieldZero
{
    QList<int> lineOf;
    QStringList labels;
    QSet<int> taken;
};

// Each of labels followed by each of then, with `between` between them.
QStringList Followed(const QStringList &labels, const QString &between, const QStringList &then)
{
    QStringList both;
    for (const QString &label : labels) {
        for (const QString &next : then)
            both.append(label + between + next);
    }
    return both;
}

// The value stands a few lines into the record, on the boundary's value lines.
void ValueAFewLinesOn(FieldZero &zero, const Boundary &boundary, const Records &records, const QList<Line> &lines)
{
    int farthest = 0;
    for (qsizetype r = 0; r < records.start.size(); ++r)
        farthest = std::max(farthest, boundary.values[r] - records.start[r]);
    zero.lineOf = boundary.values;
    zero.taken.unite(QSet<int>(zero.lineOf.begin(), zero.lineOf.end()));
    const QString between = QStringLiteral(": [^\\r\\n]+\\R")
                            + (farthest > 1 ? QStringLiteral("(?:[^\\r\\n]+\\R){0,%1}?").arg(farthest - 1) : QString());
    zero.labels = Followed(zero.labels, between, GeneralLabels(LabelsOf(zero.lineOf, lines), true));
}

// Every record opens at a container: the line right after it gives the
// value, when the containers are alike.
void ValueOnTheNextLine(FieldZero &zero, const Records &records, const Pages &pages)
{
    const QList<Line> &lines = pages.lines;
    QList<PageLine> nextLines;
    const bool openedAlike = std::all_of(records.start.begin(), records.start.end(), [&](int i) {
        if (i + 1 >= lines.size() || lines[i + 1].page != lines[i].page || !pages.facts[i].container)
            return false;
        AppendLabel(nextLines, lines[i + 1]);
        return true;
    });
    const QStringList nextLabels = GeneralLabels(nextLines, true);
    if (!openedAlike || nextLabels.isEmpty())
        return;
    zero.labels = Followed(zero.labels, QStringLiteral(": [^\\r\\n]+\\R"), nextLabels) + zero.labels;
    for (qsizetype r = 0; r < records.start.size(); ++r) {
        zero.lineOf[r] = records.start[r] + 1;
        zero.taken.insert(zero.lineOf[r]);
    }
}

// Field 0 opens every record. Where the record opens at a line that holds
// the block (a card, a table row), a line a few lines on gives the value:
// the name the boundary chose, or else the line right after it.
FieldZero FieldZeroOf(const Boundary &boundary, const Records &records, const Pages &pages)
{
    FieldZero zero{records.start, GeneralLabels(LabelsOf(records.start, pages.lines), true),
                   QSet<int>(records.start.begin(), records.start.end())};
    if (boundary.values != boundary.positions)
        ValueAFewLinesOn(zero, boundary, records, pages.lines);
    else if (pages.facts[boundary.positions.front()].container)
        ValueOnTheNextLine(zero, records, pages);
    return zero;
}

// The records of every page as label cuts them, when it cuts each page into
// as many as it holds.
std::optional<QStringList> RecordTextsOf(const QString &label, const QStringList &pageTexts,
                                         const QList<int> &recordsOnPage)
{
    QStringList all;
    for (qsizetype p = 0; p < pageTexts.size(); ++p) {
        QStringList texts;
        try {
            texts = SplitRecords(pageTexts[p], label);
        } catch (const RegexError &) {
            return std::nullopt;
        }
        if (texts.size() != recordsOnPage[p])
            return std::nullopt;
        all += texts;
    }
    return all;
}

} // namespace

Records CutRecords(const Boundary &boundary, const Pages &pages)
{
    Records r;
    const QList<int> &p = boundary.positions;
    const int widest = WidestBlock(p, pages.spans);
    QList<int> lastOfPage;
    for (qsizetype j = 0; j < p.size(); ++j) {
        r.start.append(p[j]);
        r.end.append(UnitEnd(p, p[j], pages.spans, widest));
        if (j + 1 == p.size() || &PageOfLine(pages.spans, p[j + 1]) != &PageOfLine(pages.spans, p[j]))
            lastOfPage.append(int(j));
    }
    const QStringList shapes = LineShapes(pages.lines);
    QSet<QString> inBlocks;
    for (qsizetype j = 0; j < p.size(); ++j) {
        if (lastOfPage.contains(int(j)))
            continue;
        for (int i = r.start[j]; i < r.end[j]; ++i)
            inBlocks.insert(shapes[i]);
    }
    if (inBlocks.isEmpty())
        return r;
    for (int j : lastOfPage) {
        for (int i = r.start[j] + 1; i < r.end[j]; ++i) {
            if (!inBlocks.contains(shapes[i])) {
                r.end[j] = i;
                break;
            }
        }
    }
    return r;
}

std::optional<RecordLabel> FindRecordLabel(const Boundary &boundary, const Records &records, const Pages &pages)
{
    QList<int> recordsOnPage(pages.texts.size(), 0);
    for (int start : records.start)
        ++recordsOnPage[pages.lines[start].page];
    const FieldZero zero = FieldZeroOf(boundary, records, pages);
    // A tag alone ("B", "P") is in every other word of the page to a pattern
    // that ignores case: it opens a record only as a line's label.
    const bool bare = pages.lines[zero.lineOf.front()].idAndClass().isEmpty() && zero.lineOf == records.start;
    for (const QString &base : zero.labels) {
        const QStringList tries = bare ? QStringList{AtLineStart(AtLabelEnd(base)), base, AtLineStart(base)}
                                       : QStringList{base, AtLineStart(base)};
        for (const QString &label : tries) {
            const std::optional<QStringList> texts = RecordTextsOf(label, pages.texts, recordsOnPage);
            if (texts && CheckLabel({label, 0}, zero.lineOf, pages.lines, *texts).wrong == 0)
                return RecordLabel{label, *texts, zero.lineOf, zero.taken};
        }
    }
    return std::nullopt;
}

} // namespace harvexa::propose
