#include "workbench/propose/boundary.h"

#include <QHash>
#include <QPair>

#include <algorithm>
#include <cmath>
#include <vector>

namespace harvexa::propose {

namespace {

// Per line, a number for its label's shape (LineShapes): blocks are alike
// in the shapes of their labels.
struct ShapeIds
{
    QList<int> ofLine;
    int count = 0;
};

ShapeIds ShapeIdsOf(const QList<Line> &lines)
{
    QHash<QString, int> idOf;
    ShapeIds ids;
    for (const QString &shape : LineShapes(lines)) {
        auto id = idOf.find(shape);
        if (id == idOf.end())
            id = idOf.insert(shape, int(idOf.size()));
        ids.ofLine.append(*id);
    }
    ids.count = int(idOf.size());
    return ids;
}

// How alike the blocks between positions are: the mean number of label
// shapes in a block over the number in all of them together (1 when every
// block has the same ones). Blocks cut in halves (a name link and an e-mail link
// taken as openers) alternate between two sets. The last block, which runs
// into the page's footer, counts as far as a mean block reaches (`lastEnd`):
// a pager taken for the last record is unlike the records.
double Consistency(const QList<int> &positions, int lastEnd, const ShapeIds &shapes)
{
    std::vector<int> lastSeen(std::size_t(shapes.count), -1);
    std::vector<bool> inAny(std::size_t(shapes.count), false);
    qsizetype total = 0;
    qsizetype distinct = 0;
    for (qsizetype j = 0; j < positions.size(); ++j) {
        const int end = j + 1 < positions.size() ? positions[j + 1] : lastEnd;
        for (int i = positions[j] + 1; i < end; ++i) {
            const std::size_t id = std::size_t(shapes.ofLine[i]);
            if (lastSeen[id] == j)
                continue;
            lastSeen[id] = int(j);
            ++total;
            if (!inAny[id]) {
                inAny[id] = true;
                ++distinct;
            }
        }
    }
    const qsizetype blocks = positions.size();
    return distinct == 0 ? 1.0 : double(total) / double(blocks) / double(distinct);
}

// How well the lines at positions (at least two, all on page) cut the page
// into records: the share of the page they span, the regularity of their
// spacing (squared: a regular block is what a result list looks like), how
// alike the blocks are, and a bonus for blocks that hold contact data.
double BoundaryScore(const QList<int> &positions, const QList<LineFacts> &facts, const ShapeIds &shapes,
                     const PageSpan &page)
{
    const qsizetype n = positions.size();
    const double mean = Mean(positions);
    double variance = 0;
    for (qsizetype j = 0; j + 1 < n; ++j) {
        const double d = positions[j + 1] - positions[j] - mean;
        variance += d * d;
    }
    variance /= double(n - 1);
    const double variation = std::sqrt(variance) / mean;
    const double regularity = 1.0 / (1.0 + variation);
    // The last record's end is unknown (the page's footer follows it), so
    // the span ends where it starts.
    const double coverage = double(positions.back() - positions.front()) / double(page.to - page.from);
    qsizetype withContact = 0;
    for (qsizetype j = 0; j < n; ++j) {
        const qsizetype end
            = j + 1 < n ? positions[j + 1] : std::min<qsizetype>(page.to, positions[j] + qsizetype(std::lround(mean)));
        for (qsizetype i = positions[j]; i < end; ++i) {
            if (facts[i].contact()) {
                ++withContact;
                break;
            }
        }
    }
    // Two lines are always regular and their one block alike to itself (a
    // page's summary and its footer): the measures need a third to tell.
    const double evidence = n > 2 ? 1.0 : 0.25;
    const int lastEnd = int(std::min<qsizetype>(page.to, positions.back() + qsizetype(std::lround(mean))));
    return coverage * regularity * regularity * Consistency(positions, lastEnd, shapes)
           * (1.0 + double(withContact) / double(n)) * evidence;
}

// Whether the line at p holds a phone number or an e-mail address that no
// line after it up to end holds.
bool HoldsOwnContact(const QList<LineFacts> &facts, int p, int end)
{
    bool phone = false;
    bool email = false;
    for (int i = p + 1; i < end; ++i) {
        phone = phone || facts[i].phone;
        email = email || facts[i].email;
    }
    return (facts[p].phone && !phone) || (facts[p].email && !email);
}

// How many lines of each label each page has.
using LabelCounts = QHash<QPair<int, QString>, int>;

LabelCounts CountLabels(const QList<Line> &lines)
{
    LabelCounts counts;
    for (const Line &line : lines)
        ++counts[{line.page, line.label}];
    return counts;
}

// The lines of each group at level, the groups in the order of their first
// lines; withoutSingles leaves out the lines whose label occurs once on its
// page.
QList<QList<int>> GroupsAt(Level level, bool withoutSingles, const QList<Line> &lines, const LabelCounts &counts)
{
    QHash<QString, qsizetype> indexOf;
    QList<QList<int>> groups;
    for (int i = 0; i < lines.size(); ++i) {
        if (withoutSingles && counts.value({lines[i].page, lines[i].label}) < 2)
            continue;
        const QString group = LevelKey(level, lines[i]);
        auto at = indexOf.find(group);
        if (at == indexOf.end()) {
            at = indexOf.insert(group, groups.size());
            groups.append(QList<int>());
        }
        groups[*at].append(i);
    }
    return groups;
}

// A generalised group whose lines the level before it already holds in one
// group is that group.
bool OneGroupAtLevelBefore(Level level, const QList<int> &positions, const QList<Line> &lines)
{
    if (level == Exact)
        return false;
    const QString first = LevelKey(Level(level - 1), lines[positions.front()]);
    return std::all_of(positions.begin(), positions.end(),
                       [&](int i) { return LevelKey(Level(level - 1), lines[i]) == first; });
}

// A generalised label that also takes in, after the records, a line of a
// label of its own on the page (the pager after cards) cuts one record too
// many: score, lowered for each page where it does.
double LessForAPager(double score, Level level, const QList<int> &positions, const Pages &pages,
                     const LabelCounts &counts)
{
    if (level == Exact)
        return score;
    for (int p = 0; p < pages.spans.size(); ++p) {
        const QList<int> on = OnPage(positions, pages.spans[p]);
        if (on.size() < 3)
            continue;
        QHash<QString, int> shapes;
        for (int i : on)
            ++shapes[LevelKey(Level(level - 1), pages.lines[i])];
        const QString last = LevelKey(Level(level - 1), pages.lines[on.back()]);
        const bool othersAlike = std::any_of(shapes.begin(), shapes.end(), [](int count) { return count > 1; });
        if (othersAlike && shapes.value(last) == 1 && counts.value({p, pages.lines[on.back()].label}) == 1)
            score *= 0.7;
    }
    return score;
}

// How well a group's lines cut the pages into records: on the page proposed
// for, and as well on the next page, whose records open with the same lines.
double GroupScore(Level level, const QList<int> &positions, const Pages &pages, const ShapeIds &shapes,
                  const LabelCounts &counts)
{
    const QList<int> first = OnPage(positions, pages.spans.front());
    double score = BoundaryScore(first, pages.facts, shapes, pages.spans.front());
    score = LessForAPager(score, level, positions, pages, counts);
    if (pages.spans.size() > 1) {
        const QList<int> next = OnPage(positions, pages.spans[1]);
        if (next.size() >= 2)
            score = std::sqrt(score * BoundaryScore(next, pages.facts, shapes, pages.spans[1]));
        else
            score *= next.isEmpty() ? 0.25 : 0.9;
    }
    return score;
}

// What speaks against a group's lines opening the records: they are
// containers (unless a block's phone number or address stands in no line of
// its own, as bare text beside a heading, and is read from its container),
// they hold the same text, they are a link's.
int Demerits(const QList<int> &positions, const Pages &pages)
{
    const QList<LineFacts> &facts = pages.facts;
    const QList<Line> &lines = pages.lines;
    const auto containers
        = std::count_if(positions.begin(), positions.end(), [&](int i) { return facts[i].container; });
    const bool constant = std::all_of(positions.begin(), positions.end(),
                                      [&](int i) { return lines[i].value == lines[positions.front()].value; });
    const int widest = WidestBlock(positions, pages.spans);
    const auto ownData = std::count_if(positions.begin(), positions.end(), [&](int p) {
        return HoldsOwnContact(facts, p, UnitEnd(positions, p, pages.spans, widest));
    });
    const bool container = containers * 2 > positions.size() && ownData * 2 <= positions.size();
    return (container ? 1 : 0) + (constant ? 1 : 0) + (lines[positions.front()].isLink() ? 1 : 0);
}

// Every group of lines that recurs on the page proposed for, at each level.
// The tag-only groups come twice: with every line of the tag, and without
// the lines whose label occurs once on its page (a table's header row among
// its "odd" and "even" rows).
std::vector<Boundary> CandidateBoundaries(const Pages &pages)
{
    const LabelCounts counts = CountLabels(pages.lines);
    const ShapeIds shapes = ShapeIdsOf(pages.lines);
    std::vector<Boundary> candidates;
    for (int variant = 0; variant <= LevelCount; ++variant) {
        const Level level = Level(std::min(variant, int(TagOnly)));
        for (const QList<int> &positions : GroupsAt(level, variant == LevelCount, pages.lines, counts)) {
            if (OnPage(positions, pages.spans.front()).size() < 2
                || OneGroupAtLevelBefore(level, positions, pages.lines))
                continue;
            const double score = GroupScore(level, positions, pages, shapes, counts);
            candidates.push_back({positions, positions, score, Demerits(positions, pages)});
        }
    }
    return candidates;
}

// Of two boundaries that cut as well, the better: a line that is no
// container, constant text or link, then the finest cut ("odd" and "even"
// rows together rather than the "odd" ones), then the first in the block.
bool Better(const Boundary &a, const Boundary &b)
{
    if (a.demerits != b.demerits)
        return a.demerits < b.demerits;
    // Finer by half again at least: rows of two classes, not a block and the
    // pager after the last.
    if (a.positions.size() * 2 >= b.positions.size() * 3)
        return true;
    if (b.positions.size() * 2 >= a.positions.size() * 3)
        return false;
    return a.positions.front() < b.positions.front();
}

// A line that stands in every block of the best cut, once, cuts the same
// records, however its score fell where the footer cut its last block.
bool CutsSameRecords(const Boundary &b, const Boundary &best, const QList<PageSpan> &pages)
{
    const QList<int> &p = best.positions;
    if (b.positions.size() != p.size())
        return false;
    bool after = true; // each of b's lines in the block the best cut opens
    bool before = true; // ... or in the block before it
    for (qsizetype j = 0; j < p.size(); ++j) {
        const PageSpan &page = PageOfLine(pages, p[j]);
        const int end = j + 1 < p.size() && p[j + 1] < page.to ? p[j + 1] : page.to;
        const int start = j > 0 && p[j - 1] >= page.from ? p[j - 1] + 1 : page.from;
        after = after && b.positions[j] >= p[j] && b.positions[j] < end;
        before = before && b.positions[j] >= start && b.positions[j] <= p[j];
    }
    return after || before;
}

// Every line kind of a regular block repeats as regularly as the one that
// opens it: of those that cut about as well as the best, the better.
const Boundary &ChosenBoundary(const std::vector<Boundary> &candidates, const QList<PageSpan> &pages)
{
    const auto best = std::max_element(candidates.begin(), candidates.end(),
                                       [](const Boundary &a, const Boundary &b) { return a.score < b.score; });
    const Boundary *chosen = &*best;
    for (const Boundary &b : candidates) {
        if ((b.score >= best->score * 0.98 || CutsSameRecords(b, *best, pages)) && Better(b, *chosen))
            chosen = &b;
    }
    return *chosen;
}

// The records open at the first line of their blocks that holds the chosen
// line's text (a card's whole text, the link around its name), which gives
// field 0's value, when lines of the record stand between them (that link):
// they would fall to the record before.
const Boundary &OpeningBoundary(const std::vector<Boundary> &candidates, const Boundary &chosen, const Pages &pages)
{
    const QList<int> &p = chosen.positions;
    const Boundary *opening = &chosen;
    for (const Boundary &b : candidates) {
        if (b.positions.size() != p.size() || b.positions.front() >= opening->positions.front())
            continue;
        bool before = true;
        for (qsizetype j = 0; j < p.size() && before; ++j) {
            const PageSpan &page = PageOfLine(pages.spans, p[j]);
            const int from = j > 0 && p[j - 1] >= page.from ? p[j - 1] + 1 : page.from;
            before = b.positions[j] >= from && b.positions[j] <= p[j]
                     && pages.lines[b.positions[j]].value.contains(pages.lines[p[j]].value);
        }
        if (before)
            opening = &b;
    }
    bool between = false;
    for (qsizetype j = 0; j < p.size() && opening != &chosen; ++j) {
        for (int i = opening->positions[j] + 1; i < p[j]; ++i)
            between = between || !pages.facts[i].container;
    }
    return between ? *opening : chosen;
}
} // namespace

double Mean(const QList<int> &positions)
{
    return double(positions.back() - positions.front()) / double(positions.size() - 1);
}

int WidestBlock(const QList<int> &positions, const QList<PageSpan> &pages)
{
    int widest = 1;
    for (qsizetype j = 0; j + 1 < positions.size(); ++j) {
        if (&PageOfLine(pages, positions[j]) == &PageOfLine(pages, positions[j + 1]))
            widest = std::max(widest, positions[j + 1] - positions[j]);
    }
    return widest;
}

int UnitEnd(const QList<int> &positions, int p, const QList<PageSpan> &pages, int widest)
{
    const PageSpan &page = PageOfLine(pages, p);
    const auto at = std::lower_bound(positions.begin(), positions.end(), p);
    if (at + 1 != positions.end() && *(at + 1) < page.to)
        return *(at + 1);
    return std::min(page.to, p + widest);
}

std::optional<Boundary> FindBoundary(const Pages &pages)
{
    if (pages.spans.front().to == 0)
        return std::nullopt;
    const std::vector<Boundary> candidates = CandidateBoundaries(pages);
    if (candidates.empty())
        return std::nullopt;
    const Boundary &chosen = ChosenBoundary(candidates, pages.spans);
    Boundary cut = OpeningBoundary(candidates, chosen, pages);
    cut.values = chosen.positions;
    return cut;
}
} // namespace harvexa::propose
