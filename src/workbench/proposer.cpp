#include "workbench/proposer.h"

#include "workbench/labelpicker.h"

#include "capture/extraction.h"
#include "capture/textclean.h"
#include "template/alternatives.h"
#include "template/formulas.h"
#include "template/regex.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <optional>

namespace harvexa {

using namespace Qt::StringLiterals;

namespace {

// ---------------------------------------------------------------------------
// The page text's lines

struct Line
{
    QString key;     // tag name, id and class (and OH or IT for a link)
    QString value;   // the text after ": "
    int page = 0;    // 0 for the page proposed for, 1 for its next page
};

// Appends the lines of one page's text to lines.
void ReadLines(const QString &pageText, int page, QList<Line> &lines)
{
    qsizetype from = 0;
    while (from < pageText.size()) {
        qsizetype end = pageText.indexOf(u'\n', from);
        if (end < 0)
            end = pageText.size();
        QStringView line = QStringView(pageText).sliced(from, end - from);
        if (line.endsWith(u'\r'))
            line.chop(1);
        from = end + 1;
        const qsizetype colon = line.indexOf(u": ");
        if (colon <= 0)
            continue;   // "Key?" and anything else without a label
        lines.append({line.first(colon).toString(), line.sliced(colon + 2).toString(), page});
    }
}

// Tag names as the engine writes them, to tell a line label's tag from the id
// and class that follow it without a separator.
const QSet<QString> &KnownTags()
{
    static const QSet<QString> tags = [] {
        QSet<QString> set;
        for (const char *tag :
             {"A", "ABBR", "ADDRESS", "ARTICLE", "ASIDE", "AUDIO", "B", "BDI", "BDO", "BIG", "BLOCKQUOTE", "BUTTON",
              "CAPTION", "CENTER", "CITE", "CODE", "DATA", "DD", "DEL", "DETAILS", "DFN", "DIALOG", "DIV", "DL",
              "DT", "EM", "FIELDSET", "FIGCAPTION", "FIGURE", "FONT", "FOOTER", "FORM", "H1", "H2", "H3", "H4", "H5",
              "H6", "HEADER", "HGROUP", "I", "INS", "KBD", "LABEL", "LEGEND", "LI", "MAIN", "MARK", "MENU", "METER",
              "NAV", "NOBR", "NOSCRIPT", "OBJECT", "OL", "OPTGROUP", "OPTION", "OUTPUT", "P", "PICTURE", "PRE",
              "PROGRESS", "Q", "RP", "RT", "RUBY", "S", "SAMP", "SCRIPT", "SECTION", "SELECT", "SMALL", "SPAN",
              "STRIKE", "STRONG", "SUB", "SUMMARY", "SUP", "TABLE", "TBODY", "TD", "TEMPLATE", "TFOOT", "TH",
              "THEAD", "TIME", "TR", "TT", "U", "UL", "VAR", "VIDEO"})
            set.insert(QLatin1String(tag));
        return set;
    }();
    return tags;
}

QString TagOf(const QString &key)
{
    for (qsizetype n = std::min<qsizetype>(key.size(), 10); n > 0; --n) {
        if (KnownTags().contains(key.left(n)))
            return key.left(n);
    }
    qsizetype n = 0;
    while (n < key.size() && (key.at(n).isUpper() || key.at(n).isDigit() || key.at(n) == u'-'))
        ++n;
    return key.left(n);
}

// A link gives two lines, its markup ("OH") and its text ("IT").
bool IsMarkupLine(const QString &key)
{
    return key.endsWith(u"OH") && TagOf(key) == u"A";
}

bool IsLinkLine(const QString &key)
{
    return (key.endsWith(u"OH") || key.endsWith(u"IT")) && TagOf(key) == u"A";
}

// What follows the tag: the id and class, without a link line's OH or IT.
QString IdAndClass(const QString &key)
{
    QString rest = key.mid(TagOf(key).size());
    if (IsLinkLine(key))
        rest.chop(2);
    return rest;
}

// Stands for a run of digits in a generalised line label.
constexpr char16_t DigitRun = u'\uE000';

// The line label with every run of digits in its id and class replaced by
// DigitRun: lines that differ only in a record number (id="item-17").
QString DigitKey(const QString &key)
{
    const QString tag = TagOf(key);
    QString out = tag;
    bool inRun = false;
    for (qsizetype i = tag.size(); i < key.size(); ++i) {
        const QChar c = key.at(i);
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
QString TagKey(const QString &key)
{
    const QString tag = TagOf(key);
    return IsLinkLine(key) ? tag + key.right(2) : tag;
}

// The line label up to its first blank, digit runs generalised: elements
// that carry the record's number and, in some records, another class
// ("m2c alt" beside "m1c").
QString StemKey(const QString &key)
{
    const bool link = IsLinkLine(key);
    QString head = link ? key.chopped(2) : key;
    const qsizetype blank = head.indexOf(u' ', TagOf(key).size());
    if (blank >= 0)
        head.truncate(blank);
    return DigitKey(head) + (link ? key.right(2) : QString());
}

enum Level { Exact, Digits, Stem, TagOnly, LevelCount };

QString LevelKey(Level level, const QString &key)
{
    switch (level) {
    case Exact:
        return key;
    case Digits:
        return DigitKey(key);
    case Stem:
        return StemKey(key);
    case TagOnly:
    case LevelCount:
        break;
    }
    return TagKey(key);
}

// ---------------------------------------------------------------------------
// The recognisers, as the capture applies them

enum class Recogniser { None, Emails, HTTPs, Phones };

// The phone number in a value as the recogniser would find it were the
// page's no-break spaces (&nbsp;, which the recogniser does not take) blanks,
// cut from the value itself; empty when there is none.
QString PhoneIn(const QString &value)
{
    QString spaced = value;
    spaced.replace(QChar(0x00A0), u' ').replace(QChar(0x202F), u' ');
    bool found = false;
    const QString phone = ExtractPhone(spaced, &found);
    return found ? value.mid(spaced.indexOf(phone), phone.size()) : QString();
}

// A phone number, with at least seven digits: the recogniser also takes a
// date or a run of figures.
bool HasPhone(const QString &value)
{
    const QString phone = PhoneIn(value);
    return std::count_if(phone.begin(), phone.end(), [](QChar c) { return c.isDigit(); }) >= 7;
}

bool HasEmail(const QString &value)
{
    bool found = false;
    ExtractEmail(value, &found);
    return found;
}

bool HasWebAddress(const QString &value)
{
    bool found = false;
    ExtractWebAddress(value, &found);
    return found;
}

// The recogniser a field whose values these are would use: the one that finds
// something in at least half of them, e-mail before web before phone (the
// capture's own order when several flags are set).
bool FindsInHalf(Recogniser recogniser, const QStringList &values)
{
    bool (*has)(const QString &) = recogniser == Recogniser::Emails ? HasEmail
                                   : recogniser == Recogniser::HTTPs ? HasWebAddress
                                                                     : HasPhone;
    return !values.isEmpty() && std::count_if(values.begin(), values.end(), has) * 2 >= values.size();
}

Recogniser RecogniserFor(const QStringList &values)
{
    for (const Recogniser recogniser : {Recogniser::Emails, Recogniser::HTTPs, Recogniser::Phones}) {
        if (FindsInHalf(recogniser, values))
            return recogniser;
    }
    return Recogniser::None;
}

QString Recognised(Recogniser recogniser, const QString &value)
{
    switch (recogniser) {
    case Recogniser::Emails:
        return ExtractEmail(value);
    case Recogniser::HTTPs:
        return ExtractWebAddress(value);
    case Recogniser::Phones:
        return ExtractPhone(value);
    case Recogniser::None:
        break;
    }
    return value;
}

QString RecogniserCaption(Recogniser recogniser)
{
    switch (recogniser) {
    case Recogniser::Emails:
        return QStringLiteral("E-mail");
    case Recogniser::HTTPs:
        return QStringLiteral("Web address");
    case Recogniser::Phones:
        return QStringLiteral("Phone");
    case Recogniser::None:
        break;
    }
    return QString();
}

// ---------------------------------------------------------------------------
// Labels in the template language

// Text that stands for itself in a label (the picker's escaping; the digit
// run marker passes through it unchanged).
QString LiteralLabel(QStringView text)
{
    return LiteralLabelText(text.toString());
}

// The label for lines whose labels were generalised: each digit run becomes
// `digits`.
QString WithDigitRuns(const QString &key, QStringView digits)
{
    QString out = LiteralLabel(key);
    out.replace(QChar(DigitRun), digits.toString());
    return out;
}

// Ends a record label where the line label ends: a generalised record label
// would otherwise also open a record at any longer label, or inside a value.
QString AtLabelEnd(const QString &label)
{
    return label + QStringLiteral("(?=: )");
}

// Anchors a label at the start of a line, for labels that also occur inside
// other lines.
QString AtLineStart(const QString &label)
{
    return QStringLiteral("(?m)^") + label;
}

// The ways of writing one label that matches each of keys, most exact first:
// the label itself; its digit runs as wildcards; the start and end the keys
// share with a wildcard between them (ids and classes that vary from record
// to record, a class some records add); the parts that differ spelt out.
// Record labels are used as a regular expression as written, where "*" is no
// wildcard: they get a character class instead, and end where the line
// label ends.
QStringList GeneralLabels(const QStringList &keys, bool recordLabel)
{
    QStringList forms;
    const auto add = [&](const QString &label) {
        if (!forms.contains(label))
            forms.append(label);
        if (recordLabel && !forms.contains(AtLabelEnd(label)))
            forms.append(AtLabelEnd(label));
    };
    if (keys.isEmpty())
        return forms;
    if (keys.size() == 1) {
        add(LiteralLabel(keys.front()));
        return forms;
    }
    QStringList shapes;
    for (const QString &key : keys) {
        if (const QString shape = DigitKey(key); !shapes.contains(shape))
            shapes.append(shape);
    }
    const QString digits = recordLabel ? QStringLiteral("\\d+") : QStringLiteral("*");
    if (shapes.size() == 1) {
        add(WithDigitRuns(shapes.front(), digits));
        if (!recordLabel)
            add(WithDigitRuns(shapes.front(), u"\\d+"));
        return forms;
    }
    // The start and end every shape shares; never into the tag.
    const QString &one = shapes.front();
    qsizetype shortest = one.size();
    for (const QString &s : shapes)
        shortest = std::min(shortest, s.size());
    qsizetype prefix = 0;
    while (prefix < shortest
           && std::all_of(shapes.begin(), shapes.end(), [&](const QString &s) { return s.at(prefix) == one.at(prefix); }))
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < shortest - prefix && std::all_of(shapes.begin(), shapes.end(), [&](const QString &s) {
               return s.at(s.size() - 1 - suffix) == one.at(one.size() - 1 - suffix);
           }))
        ++suffix;
    // The wildcard takes whole words: "cell-left" and "cell-right" share
    // no "t".
    const auto inWord = [](QChar a, QChar b) { return a.isLetterOrNumber() && b.isLetterOrNumber(); };
    while (suffix > 0 && std::any_of(shapes.begin(), shapes.end(), [&](const QString &s) {
               const qsizetype at = s.size() - suffix;
               return at > prefix && inWord(s.at(at - 1), s.at(at));
           }))
        --suffix;
    const qsizetype tag = TagOf(one).size();
    while (prefix > tag && std::any_of(shapes.begin(), shapes.end(), [&](const QString &s) {
               return prefix < s.size() - suffix && inWord(s.at(prefix - 1), s.at(prefix));
           }))
        --prefix;
    if (prefix < tag)
        return forms;
    QStringList middles;
    for (const QString &s : shapes)
        middles.append(s.mid(prefix, s.size() - prefix - suffix));
    const bool anyEmpty = std::any_of(middles.begin(), middles.end(), [](const QString &m) { return m.isEmpty(); });
    QString start = one.left(prefix);
    QString end = one.right(suffix);
    if (recordLabel) {
        const QString any = anyEmpty ? QStringLiteral("[^:\\r\\n]{0,}") : QStringLiteral("[^:\\r\\n]+");
        forms.append(AtLabelEnd(WithDigitRuns(start, digits) + any + WithDigitRuns(end, digits)));
    } else {
        // "*" stands for one character at least: a record whose label is the
        // shortest gives the wildcard a character of the common start, and a
        // digit run at either side of it goes into the wildcard.
        if (anyEmpty && start.size() > tag)
            start.chop(1);
        while (start.size() > tag && start.back() == QChar(DigitRun))
            start.chop(1);
        while (!end.isEmpty() && end.front() == QChar(DigitRun))
            end.remove(0, 1);
        const bool filled = std::all_of(shapes.begin(), shapes.end(), [&](const QString &s) {
            return s.size() > start.size() + end.size();
        });
        if (filled)
            forms.append(WithDigitRuns(start, digits) + u'*' + WithDigitRuns(end, digits));
    }
    // The differing parts spelt out: words that recur on other pages too
    // ("odd" and "even").
    QStringList spelt;
    for (const QString &m : middles) {
        if (!m.isEmpty() && !spelt.contains(WithDigitRuns(m, u"\\d+")))
            spelt.append(WithDigitRuns(m, u"\\d+"));
    }
    const QString alternatives = WithDigitRuns(one.left(prefix), u"\\d+") + QStringLiteral("(?:") + spelt.join(u'|')
                                 + u')' + (anyEmpty ? QStringLiteral("?") : QString())
                                 + WithDigitRuns(one.right(suffix), u"\\d+");
    add(alternatives);
    return forms;
}

// ---------------------------------------------------------------------------
// The record boundary

struct LineFacts
{
    bool container = false;   // holds the text of the lines after it
    bool part = false;        // a part of the value of a line before it
    bool aroundLink = false;  // holds a link's text and nothing else
    bool phone = false;       // holds a phone number
    bool email = false;       // holds an e-mail address
    bool contact() const { return phone || email; }
};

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
        if (IsMarkupLine(lines[j].key) || text.isEmpty())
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

QList<LineFacts> Facts(const QList<Line> &lines)
{
    QList<LineFacts> facts(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &value = lines[i].value;
        if (i + 1 < lines.size() && lines[i + 1].page == lines[i].page && !IsMarkupLine(lines[i].key)) {
            const QString &next = lines[i + 1].value;
            const QList<int> wrapped = WrappedLines(lines, int(i));
            // A labelled element of one line that wraps a few unlabelled
            // parts (an address of street, postcode and town) is one value.
            const bool oneValue = !wrapped.isEmpty() && wrapped.size() <= 3 && !IdAndClass(lines[i].key).isEmpty()
                                  && !value.contains(u'\u00B7') && std::all_of(wrapped.begin(), wrapped.end(), [&](int j) {
                                         return IdAndClass(lines[j].key).isEmpty() && !IsLinkLine(lines[j].key);
                                     });
            if (oneValue) {
                for (int j = int(i) + 1; j <= wrapped.back(); ++j)
                    facts[j].part = true;
            } else {
                facts[i].container = (!next.isEmpty() && value.size() > next.size() && value.contains(next)
                                      && (value.contains(u'\u00B7') || value.contains(u'\t')))
                                     || wrapped.size() > 1;
                facts[i].aroundLink = wrapped.size() == 1 && IsLinkLine(lines[wrapped.front()].key);
            }
        }
        facts[i].phone = HasPhone(value);
        facts[i].email = HasEmail(value);
    }
    return facts;
}

// The lines of one page: [from, to).
struct PageSpan
{
    int from = 0;
    int to = 0;
};

struct Boundary
{
    Level level = Exact;
    QString group;
    QList<int> positions;   // the lines that open the records, on every page
    QList<int> values;      // the lines that give field 0's value, one a record
    double score = 0;
    int demerits = 0;       // a container, a constant text, a link's line
};

double Mean(const QList<int> &positions)
{
    return double(positions.back() - positions.front()) / double(positions.size() - 1);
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

// How alike the blocks between positions are: the mean number of line labels
// in a block over the number in all of them together (1 when every block has
// the same labels). Blocks cut in halves (a name link and an e-mail link
// taken as openers) alternate between two sets. The last block, which runs
// into the page's footer, counts as far as a mean block reaches (`lastEnd`):
// a pager taken for the last record is unlike the records.
double Consistency(const QList<int> &positions, int lastEnd, const QList<int> &keyIds, int keyCount)
{
    std::vector<int> lastSeen(std::size_t(keyCount), -1);
    std::vector<bool> inAny(std::size_t(keyCount), false);
    qsizetype total = 0;
    qsizetype distinct = 0;
    for (qsizetype j = 0; j < positions.size(); ++j) {
        const int end = j + 1 < positions.size() ? positions[j + 1] : lastEnd;
        for (int i = positions[j] + 1; i < end; ++i) {
            const std::size_t id = std::size_t(keyIds[i]);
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
double BoundaryScore(const QList<int> &positions, const QList<LineFacts> &facts, const QList<int> &keyIds, int keyCount,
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
        const qsizetype end = j + 1 < n ? positions[j + 1]
                                        : std::min<qsizetype>(page.to, positions[j] + qsizetype(std::lround(mean)));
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
    return coverage * regularity * regularity * Consistency(positions, lastEnd, keyIds, keyCount)
           * (1.0 + double(withContact) / double(n)) * evidence;
}

const PageSpan &PageOfLine(const QList<PageSpan> &pages, int line)
{
    for (const PageSpan &page : pages) {
        if (line < page.to)
            return page;
    }
    return pages.back();
}

// The widest block between two positions on one page.
int WidestBlock(const QList<int> &positions, const QList<PageSpan> &pages)
{
    int widest = 1;
    for (qsizetype j = 0; j + 1 < positions.size(); ++j) {
        if (&PageOfLine(pages, positions[j]) == &PageOfLine(pages, positions[j + 1]))
            widest = std::max(widest, positions[j + 1] - positions[j]);
    }
    return widest;
}

// One past the last line of the block that opens at p, one of positions:
// the next position on its page, or for a page's last as far as the widest
// block.
int UnitEnd(const QList<int> &positions, int p, const QList<PageSpan> &pages, int widest)
{
    const PageSpan &page = PageOfLine(pages, p);
    const auto at = std::lower_bound(positions.begin(), positions.end(), p);
    if (at + 1 != positions.end() && *(at + 1) < page.to)
        return *(at + 1);
    return std::min(page.to, p + widest);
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

// The shape of each line's label, by which blocks are alike: each
// record's own numbers in its ids make no block unlike the others, nor do
// ids made of its name (a label of a shape no other line of its page has
// counts by its tag).
QStringList LineShapes(const QList<Line> &lines)
{
    QHash<QPair<int, QString>, int> stems;
    for (const Line &line : lines)
        ++stems[{line.page, StemKey(line.key)}];
    QStringList shapes;
    for (const Line &line : lines) {
        const QString stem = StemKey(line.key);
        shapes.append(stems.value({line.page, stem}) > 1 ? stem : TagKey(line.key));
    }
    return shapes;
}

std::optional<Boundary> FindBoundary(const QList<Line> &lines, const QList<LineFacts> &facts, const QList<PageSpan> &pages)
{
    QHash<QPair<int, QString>, int> keyCount;   // per page
    for (const Line &line : lines)
        ++keyCount[{line.page, line.key}];
    // Blocks are alike in the shapes of their labels.
    QHash<QString, int> keyId;
    QList<int> keyIds;
    for (const QString &shape : LineShapes(lines)) {
        auto id = keyId.find(shape);
        if (id == keyId.end())
            id = keyId.insert(shape, int(keyId.size()));
        keyIds.append(*id);
    }
    std::vector<Boundary> candidates;
    // The tag-only groups come twice: with every line of the tag, and without
    // the lines whose label occurs once on its page (a table's header row
    // among its "odd" and "even" rows).
    for (int variant = 0; variant <= LevelCount; ++variant) {
        const Level level = Level(std::min(variant, int(TagOnly)));
        const bool withoutSingles = variant == LevelCount;
        QHash<QString, QList<int>> groups;
        QList<QString> order;
        for (int i = 0; i < lines.size(); ++i) {
            if (withoutSingles && keyCount.value({lines[i].page, lines[i].key}) < 2)
                continue;
            const QString group = LevelKey(level, lines[i].key);
            auto it = groups.find(group);
            if (it == groups.end()) {
                order.append(group);
                it = groups.insert(group, {});
            }
            it->append(i);
        }
        for (const QString &group : order) {
            const QList<int> &positions = groups[group];
            const QList<int> first = OnPage(positions, pages.front());
            if (first.size() < 2)
                continue;
            // A generalised group whose lines the level before it already
            // holds in one group is that group.
            if (level != Exact && std::all_of(positions.begin(), positions.end(), [&](int i) {
                    return LevelKey(Level(level - 1), lines[i].key) == LevelKey(Level(level - 1), lines[positions.front()].key);
                }))
                continue;
            double score = BoundaryScore(first, facts, keyIds, int(keyId.size()), pages.front());
            // A generalised label that also takes in, after the records, a
            // line of a label of its own on the page (the pager after cards)
            // cuts one record too many.
            if (level != Exact) {
                for (int p = 0; p < pages.size(); ++p) {
                    const QList<int> on = OnPage(positions, pages[p]);
                    if (on.size() < 3)
                        continue;
                    QHash<QString, int> shapes;
                    for (int i : on)
                        ++shapes[LevelKey(Level(level - 1), lines[i].key)];
                    const QString last = LevelKey(Level(level - 1), lines[on.back()].key);
                    const bool othersAlike = std::any_of(shapes.begin(), shapes.end(), [](int count) { return count > 1; });
                    if (othersAlike && shapes.value(last) == 1 && keyCount.value({p, lines[on.back()].key}) == 1)
                        score *= 0.7;
                }
            }
            // The records of the next page open with the same lines.
            if (pages.size() > 1) {
                const QList<int> next = OnPage(positions, pages[1]);
                if (next.size() >= 2)
                    score = std::sqrt(score * BoundaryScore(next, facts, keyIds, int(keyId.size()), pages[1]));
                else
                    score *= next.isEmpty() ? 0.25 : 0.9;
            }
            Boundary b{level, group, positions, positions, score, 0};
            const auto containers = std::count_if(positions.begin(), positions.end(), [&](int i) { return facts[i].container; });
            const bool constant = std::all_of(positions.begin(), positions.end(), [&](int i) {
                return lines[i].value == lines[positions.front()].value;
            });
            // A block whose phone number or address stands in no line of
            // its own (bare text beside a heading) is read from its container.
            const int widest = WidestBlock(positions, pages);
            const auto ownData = std::count_if(positions.begin(), positions.end(), [&](int p) {
                return HoldsOwnContact(facts, p, UnitEnd(positions, p, pages, widest));
            });
            const bool container = containers * 2 > positions.size() && ownData * 2 <= positions.size();
            b.demerits = (container ? 1 : 0) + (constant ? 1 : 0) + (IsLinkLine(lines[positions.front()].key) ? 1 : 0);
            candidates.push_back(std::move(b));
        }
    }
    if (candidates.empty())
        return std::nullopt;
    const auto best = std::max_element(candidates.begin(), candidates.end(),
                                       [](const Boundary &a, const Boundary &b) { return a.score < b.score; });
    // Every line kind of a regular block repeats as regularly as the one that
    // opens it. Of those that cut as well, a line that is no container,
    // constant text or link wins, then the finest cut ("odd" and "even" rows
    // together rather than the "odd" ones), then the first in the block.
    const Boundary *chosen = &*best;
    const auto better = [](const Boundary &a, const Boundary &b) {
        if (a.demerits != b.demerits)
            return a.demerits < b.demerits;
        // Finer by half again at least: rows of two classes, not a block
        // and the pager after the last.
        if (a.positions.size() * 2 >= b.positions.size() * 3)
            return true;
        if (b.positions.size() * 2 >= a.positions.size() * 3)
            return false;
        return a.positions.front() < b.positions.front();
    };
    // A line that stands in every block of the best cut, once, cuts the same
    // records, however its score fell where the footer cut its last block.
    const auto sameRecords = [&](const Boundary &b) {
        const QList<int> &p = best->positions;
        if (b.positions.size() != p.size())
            return false;
        bool after = true;    // each of b's lines in the block the best cut opens
        bool before = true;   // ... or in the block before it
        for (qsizetype j = 0; j < p.size(); ++j) {
            const PageSpan &page = PageOfLine(pages, p[j]);
            const int end = j + 1 < p.size() && p[j + 1] < page.to ? p[j + 1] : page.to;
            const int start = j > 0 && p[j - 1] >= page.from ? p[j - 1] + 1 : page.from;
            after = after && b.positions[j] >= p[j] && b.positions[j] < end;
            before = before && b.positions[j] >= start && b.positions[j] <= p[j];
        }
        return after || before;
    };
    for (const Boundary &b : candidates) {
        if ((b.score >= best->score * 0.98 || sameRecords(b)) && better(b, *chosen))
            chosen = &b;
    }
    // The records open at the first line of their blocks that holds the
    // chosen line's text (a card's whole text, the link around its name),
    // which gives field 0's value, when lines of the record stand between
    // them (that link): they would fall to the record before.
    const Boundary *opening = chosen;
    for (const Boundary &b : candidates) {
        const QList<int> &p = chosen->positions;
        if (b.positions.size() != p.size() || b.positions.front() >= opening->positions.front())
            continue;
        bool before = true;
        for (qsizetype j = 0; j < p.size() && before; ++j) {
            const PageSpan &page = PageOfLine(pages, p[j]);
            const int from = j > 0 && p[j - 1] >= page.from ? p[j - 1] + 1 : page.from;
            before = b.positions[j] >= from && b.positions[j] <= p[j]
                     && lines[b.positions[j]].value.contains(lines[p[j]].value);
        }
        if (before)
            opening = &b;
    }
    bool between = false;
    for (qsizetype j = 0; j < chosen->positions.size() && opening != chosen; ++j) {
        for (int i = opening->positions[j] + 1; i < chosen->positions[j]; ++i)
            between = between || !facts[i].container;
    }
    if (!between)
        opening = chosen;
    Boundary cut = *opening;
    cut.values = chosen->positions;
    return cut;
}

// ---------------------------------------------------------------------------
// Line kinds within the records

struct Kind
{
    Level level = Exact;
    QString group;
    int ordinal = 1;    // the ordinal-th line of its group within the record
    QList<int> lineOf;  // per record: its line, or -1
    int present = 0;

    int caption = -1;        // the caption line right before each of its lines (Captions), or -1
    QString inlineCaption;   // the words before ": " that start each of its values ("Phone"), or empty
    QString type;            // what its values are (ValueType), when all are alike
    bool told = false;       // its lines were told from others of their label by caption and type
    int plainOrdinal = 1;    // its line is the plainOrdinal-th of its label in every record; 0 when not

    Recogniser recogniser = Recogniser::None;
    QStringList values;   // per record: the value a capture gives, empty when absent
    QString label;
    QString formula;
    double meanOffset = 0;   // its mean line offset from the record's start
};

struct Records
{
    QList<int> start;   // the first line of each record
    QList<int> end;     // one past its last line
};

// The records, page by page. A page's last record runs to the end of its
// page in a capture; its block ends where lines begin that no other record
// has (a pager, a footer).
Records CutRecords(const Boundary &boundary, const QStringList &shapes, const QList<PageSpan> &pages)
{
    Records r;
    const QList<int> &p = boundary.positions;
    const int widest = WidestBlock(p, pages);
    QList<int> lastOfPage;
    for (qsizetype j = 0; j < p.size(); ++j) {
        r.start.append(p[j]);
        r.end.append(UnitEnd(p, p[j], pages, widest));
        if (j + 1 == p.size() || &PageOfLine(pages, p[j + 1]) != &PageOfLine(pages, p[j]))
            lastOfPage.append(int(j));
    }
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

bool AllEqual(const QStringList &values)
{
    return std::all_of(values.begin(), values.end(), [&](const QString &v) { return v == values.front(); });
}

// The text of a link that shows a hidden phone number.
bool ReadsLikeReveal(const QString &text)
{
    static const Regex shows(QStringLiteral("\\b(show|view|display|reveal|see|get|anzeigen|zeigen|afficher|voir|"
                                            "ver|mostrar|mostra|toon|visa)\\b"),
                             Regex::CaseInsensitive);
    static const Regex number(QStringLiteral("(number|phone|telephone|tel\\.?|telefon\\w*|rufnummer|nummer|"
                                             "num[ée]ro|t[ée]l[ée]phone|tel[ée]fono|n[úu]mero|numero|telefoon)"),
                              Regex::CaseInsensitive);
    return text.size() <= 40 && shows.contains(text) && number.contains(text);
}

// A line that says what the next one holds ("Phone:", "E-mail"): the same
// short text in many records, with no value of its own.
struct CaptionLine
{
    QString key;
    QString value;
    friend bool operator==(const CaptionLine &, const CaptionLine &) = default;
};

bool LooksLikeCaption(const Line &line)
{
    static const QStringList captionTags = {u"DT"_s, u"TH"_s, u"LABEL"_s, u"B"_s, u"STRONG"_s, u"EM"_s,
                                            u"I"_s, u"SPAN"_s, u"SMALL"_s};
    const QString text = line.value.trimmed();
    if (text.isEmpty() || text.size() > 40 || IsLinkLine(line.key))
        return false;
    if (HasPhone(text) || HasEmail(text) || HasWebAddress(text))
        return false;
    return text.endsWith(u':') || captionTags.contains(TagOf(line.key));
}

// The caption lines of the records: those that recur in at least minPresent
// records (on a page of three or more). For each line of the page, the
// caption it is (an index into captions), or -1.
QList<int> FindCaptions(const QList<Line> &lines, const Records &records, int minPresent, QList<CaptionLine> &captions)
{
    QList<int> captionOf(lines.size(), -1);
    const qsizetype n = records.start.size();
    if (n < 3)
        return captionOf;
    QHash<QPair<QString, QString>, int> present;
    for (qsizetype r = 0; r < n; ++r) {
        QSet<QPair<QString, QString>> seen;
        for (int i = records.start[r]; i < records.end[r]; ++i) {
            if (LooksLikeCaption(lines[i]))
                seen.insert({lines[i].key, lines[i].value});
        }
        for (const auto &pair : seen)
            ++present[pair];
    }
    // A text that ends in no colon is a caption where its label carries
    // several such texts, each before its value ("Phone", "E-mail"); one
    // text alone under its own label is a value that all records share
    // (the town of a search).
    QHash<QString, int> textsOfKey;
    for (auto it = present.cbegin(); it != present.cend(); ++it) {
        if (it.value() >= minPresent)
            ++textsOfKey[it.key().first];
    }
    for (qsizetype r = 0; r < n; ++r) {
        for (int i = records.start[r]; i < records.end[r]; ++i) {
            const QPair<QString, QString> pair{lines[i].key, lines[i].value};
            if (present.value(pair) < minPresent || !LooksLikeCaption(lines[i]))
                continue;
            if (!lines[i].value.trimmed().endsWith(u':') && textsOfKey.value(lines[i].key) < 2
                && !IdAndClass(lines[i].key).isEmpty())
                continue;
            const CaptionLine caption{lines[i].key, lines[i].value};
            qsizetype at = captions.indexOf(caption);
            if (at < 0) {
                captions.append(caption);
                at = captions.size() - 1;
            }
            captionOf[i] = int(at);
        }
    }
    return captionOf;
}

// The words before ": " that a value starts with ("Phone: 555 ..."), or empty.
QString InlineCaption(const QString &value)
{
    static const Regex caption(QStringLiteral("^([^\\d:@/\\x{B7}]{1,30}?): "));
    RegexMatch m;
    if (!caption.match(value, 0, m))
        return QString();
    const QString words = m.captured(1);
    if (words.trimmed() != words || words.count(u' ') > 2)
        return QString();
    return words;
}

// Where a link leads: "mailto", "tel", "http" (another site) or "page" (this
// directory's own pages).
QString LinkTarget(const QString &markup)
{
    static const Regex href(QStringLiteral("\\bhref=\"([a-z]+):"), Regex::CaseInsensitive);
    RegexMatch m;
    if (!href.match(markup, 0, m))
        return QStringLiteral("page");
    const QString scheme = m.captured(1).toLower();
    return scheme == u"https" ? QStringLiteral("http") : scheme;
}

// What a text holds: "email", "web", "phone" or "text".
QString TextType(const QString &text)
{
    if (HasEmail(text))
        return QStringLiteral("email");
    if (HasWebAddress(text))
        return QStringLiteral("web");
    if (HasPhone(text))
        return QStringLiteral("phone");
    return QStringLiteral("text");
}

// What the value of line i is: a link by its target (its text line too),
// any other line by what its text holds after its caption.
QString ValueType(const QList<Line> &lines, int i)
{
    const QString &key = lines[i].key;
    if (IsMarkupLine(key))
        return u"link:"_s + LinkTarget(lines[i].value);
    if (IsLinkLine(key) && i > 0 && IsMarkupLine(lines[i - 1].key) && lines[i - 1].key.chopped(2) == key.chopped(2))
        return u"link:"_s + LinkTarget(lines[i - 1].value);
    const QString caption = InlineCaption(lines[i].value);
    return TextType(caption.isEmpty() ? lines[i].value : lines[i].value.mid(caption.size() + 2));
}

// The kinds of line that recur in at least minPresent records. Lines are
// first grouped by their exact label; those left over by their label with
// digit runs generalised, then up to its first blank, then by their tag
// alone. A line right after a caption is grouped by that caption too, so a
// value keeps its kind when the record leaves out the lines before it; so is
// a line whose label recurs within a record, by the caption its text starts
// with, by what it holds or where it leads (the e-mail link apart from the
// web link) and by the last line before it of another label (the listing's
// links apart from an advertisement's). Caption lines and the lines in
// `taken` are no kind's.
std::vector<Kind> FindKinds(const QList<Line> &lines, const QList<LineFacts> &facts, const Records &records,
                            const QList<int> &captionOf, const QSet<int> &taken, int minPresent)
{
    std::vector<Kind> kinds;
    QSet<int> assigned = taken;
    const qsizetype n = records.start.size();
    QList<QString> types(lines.size());
    QList<QString> inlineCaptions(lines.size());
    for (qsizetype r = 0; r < n; ++r) {
        for (int i = records.start[r]; i < records.end[r]; ++i) {
            types[i] = ValueType(lines, i);
            inlineCaptions[i] = InlineCaption(lines[i].value);
        }
    }
    for (int level = Exact; level < LevelCount; ++level) {
        // The labels that recur within a record.
        QSet<QString> recurring;
        for (qsizetype r = 0; r < n; ++r) {
            QSet<QString> seen;
            for (int i = records.start[r]; i < records.end[r]; ++i) {
                const QString group = LevelKey(Level(level), lines[i].key);
                if (seen.contains(group))
                    recurring.insert(group);
                seen.insert(group);
            }
        }
        QHash<QPair<QString, int>, std::size_t> index;
        std::vector<Kind> found;
        for (qsizetype r = 0; r < n; ++r) {
            QHash<QString, int> seen;
            QHash<QString, int> seenPlain;
            // The label of the last line before, but the record's first, that
            // is no recurring one.
            QString after;
            for (int i = records.start[r]; i < records.end[r]; ++i) {
                const int caption = i > records.start[r] ? captionOf[i - 1] : -1;
                const QString label = LevelKey(Level(level), lines[i].key);
                QString group = label;
                if (caption >= 0)
                    group += u'\u0001' + QString::number(caption);
                const bool told = recurring.contains(label);
                if (told)
                    group += u'\u0002' + inlineCaptions[i] + u'\u0003' + types[i] + u'\u0004' + after;
                else if (i > records.start[r])
                    after = DigitKey(lines[i].key);
                const int plainOrdinal = ++seenPlain[label];
                // Counted over all the record's lines: a label counts them all.
                const int ordinal = ++seen[group];
                // A line around a link's text gives that text again; the
                // link's lines give it once.
                if (assigned.contains(i) || captionOf[i] >= 0 || facts[i].container || facts[i].part
                    || facts[i].aroundLink)
                    continue;
                const QPair<QString, int> id{group, ordinal};
                auto it = index.find(id);
                if (it == index.end()) {
                    Kind k;
                    k.level = Level(level);
                    k.group = group;
                    k.ordinal = ordinal;
                    k.caption = caption;
                    k.told = told;
                    k.lineOf = QList<int>(n, -1);
                    k.plainOrdinal = plainOrdinal;
                    found.push_back(std::move(k));
                    it = index.insert(id, found.size() - 1);
                }
                found[*it].lineOf[r] = i;
                if (found[*it].plainOrdinal != plainOrdinal)
                    found[*it].plainOrdinal = 0;
            }
        }
        for (Kind &k : found) {
            k.present = int(std::count_if(k.lineOf.begin(), k.lineOf.end(), [](int i) { return i >= 0; }));
            if (k.present < minPresent)
                continue;
            QStringList captionsOf;
            QStringList typesOf;
            for (int i : k.lineOf) {
                if (i < 0)
                    continue;
                assigned.insert(i);
                captionsOf.append(inlineCaptions[i]);
                typesOf.append(types[i]);
            }
            if (AllEqual(captionsOf))
                k.inlineCaption = captionsOf.front();
            if (AllEqual(typesOf))
                k.type = typesOf.front();
            kinds.push_back(std::move(k));
        }
    }
    return kinds;
}

// The kind's line in the first record that has one.
int FirstLine(const Kind &kind)
{
    return *std::find_if(kind.lineOf.begin(), kind.lineOf.end(), [](int i) { return i >= 0; });
}

QStringList PresentValues(const Kind &kind, const QList<Line> &lines)
{
    QStringList values;
    for (int i : kind.lineOf) {
        if (i >= 0)
            values.append(lines[i].value);
    }
    return values;
}

QString CaptionFromText(QString text)
{
    text = text.trimmed();
    while (text.endsWith(u':'))
        text.chop(1);
    return text.trimmed();
}

// What lines' labels say: the words of their ids and classes that all of
// them carry, without record numbers and names (an element's part after
// "__" where it has one: "listing__phone"); a heading without id and class
// holds a name.
QString CaptionFromKeys(const QStringList &keys)
{
    static const QStringList headings = {u"H1"_s, u"H2"_s, u"H3"_s, u"H4"_s, u"H5"_s, u"H6"_s, u"STRONG"_s, u"B"_s};
    const QString first = IdAndClass(keys.front());
    if (first.isEmpty() && headings.contains(TagOf(keys.front())))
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
    const qsizetype part = first.lastIndexOf(u"__");
    for (const QString &text : {part >= 0 ? first.mid(part + 2) : QString(), first}) {
        QStringList common;
        for (const QString &word : wordsOf(text)) {
            if (!common.contains(word) && std::all_of(keys.begin(), keys.end(), [&](const QString &key) {
                    return wordsOf(IdAndClass(key)).contains(word);
                }))
                common.append(word);
        }
        if (!common.isEmpty())
            return common.join(u' ');
    }
    return QString();
}

// The texts of a table's header cells: the TH lines right before the first record.
QStringList HeaderCells(const QList<Line> &lines, int firstRecord)
{
    QStringList cells;
    for (int i = firstRecord - 1; i >= 0 && TagOf(lines[i].key) == u"TH"; --i)
        cells.prepend(CaptionFromText(lines[i].value));
    return cells;
}

// The table column a record's line stands in, from 1: the cells that open
// before it in the record, its own included; 0 outside a table.
int ColumnOf(const QList<Line> &lines, int recordStart, int line)
{
    int column = 0;
    for (int i = recordStart; i <= line; ++i) {
        if (TagOf(lines[i].key) == u"TD")
            ++column;
    }
    return column;
}

// The line labels a kind's lines carry, each once, in page order.
QStringList KindKeys(const Kind &kind, const QList<Line> &lines)
{
    QStringList keys;
    for (int i : kind.lineOf) {
        if (i >= 0 && !keys.contains(lines[i].key))
            keys.append(lines[i].key);
    }
    return keys;
}

// ---------------------------------------------------------------------------
// Checking labels with the capture's own patterns

// A label, and how many characters of its line's value it takes as its own
// (a caption it ends in: "Pinfo: Phone" leaves the value after "Phone: ").
struct LabelForm
{
    QString label;
    qsizetype skip = 0;
};

// How many records a label gives the kind's own value in, and in how many it
// gives another or none.
struct LabelCheck
{
    int right = 0;
    int wrong = 0;
};

LabelCheck CheckLabel(const LabelForm &form, const QList<int> &lineOf, const QList<Line> &lines,
                      const QStringList &recordTexts)
{
    LabelCheck check;
    try {
        const Regex pattern(LabelToPattern(form.label));
        for (qsizetype r = 0; r < recordTexts.size(); ++r) {
            RegexMatch m;
            const bool matched = pattern.match(recordTexts[r], 0, m);
            const int line = lineOf[r];
            if (line >= 0 && matched && m.captured(m.lastGroup()) == lines[line].value.mid(form.skip))
                ++check.right;
            else if (matched || line >= 0)
                ++check.wrong;
        }
    } catch (const RegexError &) {
        check.right = 0;
        check.wrong = int(recordTexts.size());
    }
    return check;
}

// A lookahead that tells a kind's lines from the other lines of their label:
// the start all its values share (up to their first digit, when it holds a
// mark a word does not: "www.", "(", a link's markup), and what they hold or
// where they lead.
QStringList Lookaheads(const Kind &kind, const QList<Line> &lines)
{
    QStringList looks;
    if (!kind.inlineCaption.isEmpty())
        return looks;
    const QStringList values = PresentValues(kind, lines);
    QString start = values.front();
    for (const QString &v : values) {
        qsizetype i = 0;
        while (i < start.size() && i < v.size() && start.at(i) == v.at(i))
            ++i;
        start.truncate(i);
    }
    for (qsizetype i = 0; i < start.size(); ++i) {
        if (start.at(i).isDigit()) {
            start.truncate(i);
            break;
        }
    }
    start.truncate(60);
    if (std::any_of(start.begin(), start.end(), [](QChar c) { return QStringView(u".(<:+/@#[").contains(c); }))
        looks.append(u"(?=: "_s + LiteralLabel(start) + u')');
    const QString &key = lines[FirstLine(kind)].key;
    if (IsMarkupLine(key)) {
        if (kind.type == u"link:mailto")
            looks.append(u"(?=: .+mailto:)"_s);
        else if (kind.type == u"link:tel")
            looks.append(u"(?=: .+tel:)"_s);
        else if (kind.type == u"link:http")
            looks.append(u"(?=: .+href=\"https?://)"_s);
        return looks;
    }
    QStringList textTypes;
    for (const QString &v : values)
        textTypes.append(TextType(v));
    if (!AllEqual(textTypes))
        return looks;
    if (textTypes.front() == u"email") {
        looks.append(u"(?=: .+@)"_s);
        // Not a block that holds the address among its other lines.
        looks.append(u"(?=: \\S+@\\S+$)"_s);
    }
    else if (textTypes.front() == u"web")
        looks.append(u"(?=: (?:https?://|www\\.))"_s);
    else if (textTypes.front() == u"phone")
        looks.append(u"(?=: \\D{0,20}[+(]?\\d[\\d ()./-]{6})"_s);
    return looks;
}

// Whether, in every record, the kind's line follows right after the lines of
// its group that come before it in the record.
bool OrdinalsAdjacent(const Kind &kind, const QList<Line> &lines)
{
    if (kind.told)
        return false;
    for (int i : kind.lineOf) {
        if (i < 0)
            continue;
        const QString group = LevelKey(kind.level, lines[i].key);
        for (int back = 1; back < kind.ordinal; ++back) {
            if (i - back < 0 || LevelKey(kind.level, lines[i - back].key) != group)
                return false;
        }
    }
    return true;
}

QList<LabelForm> CandidateLabels(const Kind &kind, const QList<Line> &lines, const QList<CaptionLine> &captions)
{
    const QStringList bases = GeneralLabels(KindKeys(kind, lines), false);
    // The ordinal-th line of a label: each line before it is skipped as
    // "label: value", with any lines between.
    const auto nth = [](const QString &head, int ordinal, bool adjacent) {
        const QString between = adjacent ? QStringLiteral(": *\\R") : QStringLiteral(": .+\\R(?:.+\\R){0,}?");
        return head + (between + head).repeated(ordinal - 1);
    };
    // Ways to find one line of the kind: by the caption its value starts
    // with, by its label alone, by what its value holds.
    QList<LabelForm> heads;
    const qsizetype skip = kind.inlineCaption.isEmpty() ? 0 : kind.inlineCaption.size() + 2;
    const QStringList looks = Lookaheads(kind, lines);
    // A bare tag's label is on other lines than the records' too (a pager's
    // links after the last record): what the value holds tells it first.
    const bool bare = IdAndClass(lines[FirstLine(kind)].key).isEmpty();
    QList<LabelForm> anchored;   // after a caption line, which tells the line already
    for (const QString &base : bases) {
        if (skip > 0) {
            heads.append({base + QStringLiteral(": ") + LiteralLabel(kind.inlineCaption), skip});
            anchored.append(heads.back());
        }
        anchored.append({base, 0});
        if (!kind.told && !bare)
            heads.append({base, 0});
        for (const QString &look : looks) {
            heads.append({base + look, 0});
            anchored.append(heads.back());
        }
        if (!kind.told && bare)
            heads.append({base, 0});
    }
    QList<LabelForm> out;
    if (kind.caption >= 0) {
        const CaptionLine &caption = captions[kind.caption];
        const QString before = LiteralLabel(caption.key) + QStringLiteral(": ") + LiteralLabel(caption.value)
                               + QStringLiteral("\\R");
        for (const LabelForm &head : anchored)
            out.append({before + head.label, head.skip});
        if (kind.told) {
            for (const QString &base : bases)
                out.append({before + base, 0});
        }
    }
    if (kind.caption < 0 || kind.told || kind.ordinal == 1) {
        for (const LabelForm &head : heads)
            out.append({nth(head.label, kind.ordinal, OrdinalsAdjacent(kind, lines)), head.skip});
        // A line told from its label's others by what it holds is also the
        // same line of its label in every record, when the records leave
        // none out before it.
        if (kind.told && kind.plainOrdinal > 0) {
            for (const QString &base : bases)
                out.append({nth(base, kind.plainOrdinal, false), 0});
        }
    }
    const QList<LabelForm> plain = out;
    for (const LabelForm &form : plain)
        out.append({AtLineStart(form.label), form.skip});
    return out;
}

// The first of forms that gives the kind's value in every record it is in
// and nothing elsewhere: a label that takes another line's value where the
// kind has none (another field's, the footer's, a pager's) is no answer.
std::optional<LabelForm> BestLabel(const QList<LabelForm> &forms, const Kind &kind, const QList<Line> &lines,
                                   const QStringList &recordTexts)
{
    for (const LabelForm &form : forms) {
        const LabelCheck check = CheckLabel(form, kind.lineOf, lines, recordTexts);
        if (check.wrong == 0 && check.right > 0)
            return form;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// Clean values

// A phone number as it should stand in a cell: without the blanks and marks
// the recogniser takes along from the text around it ("Tel. 555 ..." gives
// ". 555 ...").
QString CleanPhone(const QString &phone)
{
    qsizetype from = 0;
    qsizetype to = phone.size();
    while (from < to && QStringView(u" \u00a0\u202f.-/").contains(phone.at(from)))
        ++from;
    while (to > from && QStringView(u" \u00a0\u202f.-/(").contains(phone.at(to - 1)))
        --to;
    return phone.mid(from, to - from);
}

// The template's own language for a phone number inside a value: a
// formula part for the digits, blanks, brackets and marks a number is
// written with.
const QString PhoneFormulaPart = QStringLiteral("{[+(]?\\d[\\d\\h()./-]+\\d}");
// A value's text without the blanks at its ends, no-break spaces too (\h).
const QString TrimFormula = QStringLiteral("{[^\\s\\h\\v].*[^\\s\\h\\v]|[^\\s\\h\\v]}");

// Text that a formula matches literally: regular-expression characters
// escaped; a formula would read the braces as its parts.
std::optional<QString> LiteralFormulaText(const QString &text)
{
    if (text.contains(u'{') || text.contains(u'}'))
        return std::nullopt;
    return LiteralLabelText(text);
}

// Whether formula turns each raw value into the value wanted of it.
bool FormulaGives(const QString &formula, const QStringList &raw, const QStringList &wanted)
{
    try {
        for (qsizetype i = 0; i < raw.size(); ++i) {
            bool matched = false;
            const QStringList parts = ApplyFormulaParts(raw[i], formula, &matched);
            if (!matched || parts.size() != 1 || parts.front() != wanted[i])
                return false;
        }
    } catch (const RegexError &) {
        return false;
    }
    return true;
}

// The formula that gives a phone field its numbers clean, in place of the
// recogniser, when the recogniser takes blanks or marks along: the words the
// number follows in every value, and the number.
std::optional<QString> CleanPhoneFormula(const QStringList &raw)
{
    QStringList wanted;
    QStringList before;
    bool atEnd = true;
    for (const QString &value : raw) {
        const QString phone = CleanPhone(PhoneIn(value));
        const qsizetype at = value.indexOf(phone);
        if (phone.isEmpty() || at < 0)
            return std::nullopt;
        wanted.append(phone);
        before.append(value.left(at));
        atEnd = atEnd && at + phone.size() == value.size();
    }
    // The end all the texts before the numbers share, from a word's start.
    QString words = before.front();
    for (const QString &b : before) {
        qsizetype i = 0;
        while (i < words.size() && i < b.size() && words.at(words.size() - 1 - i) == b.at(b.size() - 1 - i))
            ++i;
        words = words.right(i);
    }
    const qsizetype cut = words.lastIndexOf(QChar(0x00B7));
    if (cut >= 0)
        words = words.mid(cut + 1);
    while (!words.isEmpty() && !words.front().isLetter())
        words.remove(0, 1);
    QStringList formulas;
    if (const auto literal = LiteralFormulaText(words); literal && !words.isEmpty()) {
        if (atEnd)
            formulas.append(*literal + QStringLiteral("{*}"));
        formulas.append(*literal + PhoneFormulaPart);
    }
    formulas.append(PhoneFormulaPart);
    for (const QString &formula : formulas) {
        if (FormulaGives(formula, raw, wanted))
            return formula;
    }
    return std::nullopt;
}
// The formula that gives a field's values clean where its recogniser would
// take blanks or marks along (a phone number after "Tel.") or where they
// have blanks at their ends, in place of the recogniser; nothing where they
// are clean as they are or no formula cuts them so. raw: the values as the
// field's label finds them.
std::optional<QString> CleaningFormula(Recogniser recogniser, const QStringList &raw)
{
    if (recogniser == Recogniser::Phones) {
        QStringList numbers;
        for (const QString &value : raw) {
            if (HasPhone(value))
                numbers.append(value);
        }
        // The recogniser cuts a number written with no-break spaces short.
        const bool clean = std::all_of(numbers.begin(), numbers.end(), [](const QString &v) {
            const QString phone = ExtractPhone(v);
            return phone == CleanPhone(phone) && phone == PhoneIn(v);
        });
        return clean || numbers.isEmpty() ? std::nullopt : CleanPhoneFormula(numbers);
    }
    if (recogniser != Recogniser::None
        || std::all_of(raw.begin(), raw.end(), [](const QString &v) { return v == v.trimmed(); }))
        return std::nullopt;
    QStringList trimmed;
    for (const QString &v : raw)
        trimmed.append(v.trimmed());
    return FormulaGives(TrimFormula, raw, trimmed) ? std::optional<QString>(TrimFormula) : std::nullopt;
}

// ---------------------------------------------------------------------------
// The next page

const QStringList &NextWords()
{
    static const QStringList words = {
        u"next"_s, u"next page"_s, u"next results"_s, u"more"_s, u"more results"_s, u"show more"_s,
        u"show more results"_s, u"weiter"_s, u"nächste"_s, u"nächste seite"_s, u"vorwärts"_s, u"suivant"_s,
        u"suivante"_s, u"page suivante"_s, u"siguiente"_s, u"página siguiente"_s, u"avanti"_s,
        u"successiva"_s, u"successivo"_s, u"pagina successiva"_s, u"próxima"_s, u"próximo"_s,
        u"próxima página"_s, u"seguinte"_s, u"volgende"_s, u"volgende pagina"_s, u"nästa"_s, u"neste"_s,
        u"næste"_s, u"następna"_s, u"dalej"_s, u"další"_s, u"következő"_s, u"sonraki"_s,
        u"следующая"_s, u"далее"_s, u"次へ"_s, u"次のページ"_s, u"下一页"_s, u"下一頁"_s, u"다음"_s,
    };
    return words;
}

bool ReadsLikeNext(const QString &text)
{
    static const QString forward = QStringLiteral("›»>→⟩▶▸❯⇒⟫〉");
    static const QString backward = QStringLiteral("‹«<←⟨◀◂❮⇐⟪〈");
    QString t = text.simplified().toLower();
    if (t.isEmpty() || t.size() > 40)
        return false;
    if (std::any_of(t.begin(), t.end(), [](QChar c) { return backward.contains(c); }))
        return false;
    bool arrow = false;
    const auto trim = [&](bool back) {
        while (!t.isEmpty()) {
            const QChar c = back ? t.back() : t.front();
            if (forward.contains(c))
                arrow = true;
            else if (!c.isSpace() && !QStringView(u".:-_|").contains(c))
                break;
            if (back)
                t.chop(1);
            else
                t.remove(0, 1);
        }
    };
    trim(true);
    trim(false);
    if (t.isEmpty())
        return arrow;
    if (NextWords().contains(t))
        return true;
    // "Next 10", "Next 20 results"
    static const Regex counted(QStringLiteral("^next \\d+( results| entries| items)?$"));
    return counted.contains(t);
}

bool NamesNext(const QString &attribute)
{
    const QString lower = attribute.toLower();
    return lower.contains(u"next") && !lower.contains(u"prev");
}

// An item of a template's lists in double quotes, a quote inside doubled.
QString DoubleQuoted(QString text)
{
    text.replace(u'"', QStringLiteral("\"\""));
    return u'"' + text + u'"';
}

// One item of the phone-reveal list: quoted when it holds a blank, a bar or a quote.
QString ToggleItem(const QString &text)
{
    const bool plain = std::none_of(text.begin(), text.end(), [](QChar c) {
        return c == u'|' || c == u'"' || (c.unicode() >= 1 && c.unicode() <= 32);
    });
    return plain ? text : DoubleQuoted(text);
}

// Quotes an alternative that would otherwise be cut at a bar or lose a quote.
QString NextPageAlternative(const QString &text)
{
    return text.contains(u'|') || text.startsWith(u'"') ? DoubleQuoted(text) : text;
}

struct NextCandidate
{
    int priority = 0;   // lower is better
    NextPageRule rule;
};

// The best way to find one element again by what reads like "next" on it.
std::optional<NextCandidate> NextRuleFor(const ElementInfo &element)
{
    const bool anchor = IsAnchor(element);
    if (!anchor && !ProposalElementTags().contains(element.tagName))
        return std::nullopt;
    NextCandidate c;
    c.rule.TagName = anchor ? QStringLiteral("A") : element.tagName;
    const auto with = [&](int priority, const QString &type, const QString &pattern) {
        c.priority = priority;
        c.rule.Type = type;
        c.rule.Pattern = NextPageAlternative(pattern);
        return c;
    };
    if (ReadsLikeNext(element.innerText))
        return with(0, QStringLiteral("nextpagebytext"), element.innerText);
    if (ReadsLikeNext(element.title))
        return with(1, QStringLiteral("nextpagebytitle"), element.title);
    // An image, a button's value or a label for screen readers, in the markup.
    static const Regex attributes(QStringLiteral("\\b(aria-label|alt|value|rel)=\"([^\"]*)\""));
    RegexMatch m;
    for (qsizetype from = 0; from < element.outerHTML.size() && attributes.match(element.outerHTML, from, m);
         from = m.end()) {
        const QString name = m.captured(1);
        const QString value = DecodeEntities(m.captured(2));
        const bool next = name == u"rel" ? value.split(u' ').contains(u"next"_s) : ReadsLikeNext(value);
        if (next)
            return with(2, QStringLiteral("nextpagebyimage"), m.captured(0));
    }
    if (!element.id.isEmpty() && NamesNext(element.id))
        return with(3, QStringLiteral("nextpagebyid"), element.id);
    if (!element.className.isEmpty() && NamesNext(element.className))
        return with(4, QStringLiteral("nextpagebyclass"), element.className);
    return std::nullopt;
}

QString ElementWords(const ElementInfo &element)
{
    const QString text = element.innerText.simplified();
    return !text.isEmpty() ? text : !element.title.isEmpty() ? element.title : element.tagName.toLower();
}

QString TypeWords(const QString &type)
{
    if (type == u"nextpagebytext")
        return QStringLiteral("its text");
    if (type == u"nextpagebytitle")
        return QStringLiteral("its title");
    if (type == u"nextpagebyid")
        return QStringLiteral("its id");
    if (type == u"nextpagebyclass")
        return QStringLiteral("its class");
    return QStringLiteral("its markup");
}

// The label of field 0, which cuts the pages into records: the first, most
// readable first, that cuts each page into its records and finds each
// record's name; with the texts of the records it cuts, field 0's lines and
// the lines no other field may take.
struct RecordLabel
{
    QString label;
    QStringList texts;   // the records of every page, as the capture cuts them
    Kind first;          // field 0's line in each record
    QSet<int> taken;
};

std::optional<RecordLabel> FindRecordLabel(const Boundary &boundary, const Records &records, const QList<Line> &lines,
                                           const QList<LineFacts> &facts, const QStringList &pageTexts)
{
    const int n = int(records.start.size());
    QList<int> recordsOnPage(pageTexts.size(), 0);
    for (int start : records.start)
        ++recordsOnPage[lines[start].page];
    // Field 0 opens every record. Where the record opens at a line that holds
    // the block (a card, a table row), a line a few lines on gives the value:
    // the name the boundary chose, or else the line right after it.
    Kind first;
    first.level = boundary.level;
    first.group = boundary.group;
    first.lineOf = records.start;
    first.present = n;
    QStringList firstLabels = GeneralLabels(KindKeys(first, lines), true);
    QSet<int> taken(records.start.begin(), records.start.end());
    const int opener = boundary.positions.front();
    if (boundary.values != boundary.positions) {
        // The value stands a few lines into the record.
        int farthest = 0;
        for (int r = 0; r < n; ++r)
            farthest = std::max(farthest, boundary.values[r] - records.start[r]);
        first.lineOf = boundary.values;
        taken.unite(QSet<int>(first.lineOf.begin(), first.lineOf.end()));
        const QString between = QStringLiteral(": [^\\r\\n]+\\R")
                                + (farthest > 1 ? QStringLiteral("(?:[^\\r\\n]+\\R){0,%1}?").arg(farthest - 1) : QString());
        const QStringList valueLabels = GeneralLabels(KindKeys(first, lines), true);
        QStringList withValue;
        for (const QString &label : firstLabels) {
            for (const QString &value : valueLabels)
                withValue.append(label + between + value);
        }
        firstLabels = withValue;
    } else if (facts[opener].container) {
        QStringList nextKeys;
        const bool openedAlike = std::all_of(records.start.begin(), records.start.end(), [&](int i) {
            if (i + 1 >= lines.size() || lines[i + 1].page != lines[i].page || !facts[i].container)
                return false;
            if (!nextKeys.contains(lines[i + 1].key))
                nextKeys.append(lines[i + 1].key);
            return true;
        });
        const QStringList nextLabels = GeneralLabels(nextKeys, true);
        if (openedAlike && !nextLabels.isEmpty()) {
            QStringList withValue;
            for (const QString &label : firstLabels) {
                for (const QString &next : nextLabels)
                    withValue.append(label + QStringLiteral(": [^\\r\\n]+\\R") + next);
            }
            firstLabels = withValue + firstLabels;
            for (int r = 0; r < n; ++r) {
                first.lineOf[r] = records.start[r] + 1;
                taken.insert(first.lineOf[r]);
            }
        }
    }
    // The record label: the first that cuts each page into its records.
    const auto recordTextsOf = [&](const QString &label) -> std::optional<QStringList> {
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
    };
    QString recordLabel;
    QStringList recordTexts;
    for (const QString &base : firstLabels) {
        // A tag alone ("B", "P") is in every other word of the page to a
        // pattern that ignores case: it opens a record only as a line's label.
        const bool bare = IdAndClass(lines[first.lineOf.front()].key).isEmpty() && first.lineOf == records.start;
        const QStringList tries = bare ? QStringList{AtLineStart(AtLabelEnd(base)), base, AtLineStart(base)}
                                       : QStringList{base, AtLineStart(base)};
        for (const QString &label : tries) {
            const std::optional<QStringList> texts = recordTextsOf(label);
            if (texts && CheckLabel({label, 0}, first.lineOf, lines, *texts).wrong == 0) {
                recordLabel = label;
                recordTexts = *texts;
                break;
            }
        }
        if (!recordLabel.isEmpty())
            break;
    }
    if (recordLabel.isEmpty())
        return std::nullopt;
    return RecordLabel{recordLabel, recordTexts, first, taken};

}

// Whether two values a recogniser gave are the same address or number, as
// a link's text and its target give them ("www.x.test", "http://www.x.test/").
bool SameValue(Recogniser recogniser, QString a, QString b)
{
    switch (recogniser) {
    case Recogniser::HTTPs:
        for (QString *v : {&a, &b}) {
            *v = v->toLower();
            for (const QString &scheme : {u"https://"_s, u"http://"_s}) {
                if (v->startsWith(scheme))
                    v->remove(0, scheme.size());
            }
            while (v->endsWith(u'/'))
                v->chop(1);
        }
        return a == b;
    case Recogniser::Phones:
        a.removeIf([](QChar c) { return !c.isDigit(); });
        b.removeIf([](QChar c) { return !c.isDigit(); });
        return !a.isEmpty() && (a == b || a.endsWith(b) || b.endsWith(a));
    case Recogniser::Emails:
        return a.compare(b, Qt::CaseInsensitive) == 0;
    case Recogniser::None:
        break;
    }
    return a == b;
}

} // namespace

QStringList ProposalElementTags()
{
    return {QStringLiteral("BUTTON"), QStringLiteral("INPUT")};
}

NextPageRule ProposeNextPage(const std::vector<ElementInfo> &elements, int *chosen)
{
    std::optional<NextCandidate> best;
    int bestIndex = -1;
    for (const ElementInfo &element : elements) {
        const std::optional<NextCandidate> c = NextRuleFor(element);
        // The search clicks the bottom-most match: of equals, the later wins.
        if (c && (!best || c->priority <= best->priority)) {
            best = c;
            bestIndex = element.index;
        }
    }
    if (!best) {
        if (chosen)
            *chosen = -1;
        return NextPageRule();
    }
    // The element the capture's own search clicks with the rule: the
    // bottom-most that the rule matches, which reads like "next" as well.
    TemplateState state;
    state.NextPage = best->rule;
    const ElementInfo *clicked = FindNextPageElement(elements, state);
    if (chosen)
        *chosen = clicked ? clicked->index : bestIndex;
    return best->rule;
}

Proposal ProposeTemplate(const QString &pageText, const std::vector<ElementInfo> &elements, const QString &nextPageText)
{
    Proposal proposal;
    QStringList pageTexts{pageText};
    if (!nextPageText.isEmpty() && nextPageText != pageText)
        pageTexts.append(nextPageText);
    QList<Line> lines;
    QList<PageSpan> pages;
    for (qsizetype p = 0; p < pageTexts.size(); ++p) {
        const int from = int(lines.size());
        ReadLines(pageTexts[p], int(p), lines);
        pages.append({from, int(lines.size())});
    }
    if (pages.size() > 1 && pages[1].from == pages[1].to) {
        pages.removeLast();
        pageTexts.removeLast();
    }
    const QList<LineFacts> facts = Facts(lines);
    const std::optional<Boundary> boundary = pages.front().to > 0 ? FindBoundary(lines, facts, pages) : std::nullopt;
    if (!boundary) {
        proposal.explanation = QStringLiteral("No repeating structure: no line label of the page text recurs, so "
                                              "there are no records to propose fields for.");
        return proposal;
    }
    const Records records = CutRecords(*boundary, LineShapes(lines), pages);
    const int n = int(records.start.size());

    const Kind openers = [&] {   // the lines that open the records, whatever field 0 reads
        Kind k;
        k.level = boundary->level;
        k.group = boundary->group;
        k.lineOf = records.start;
        k.present = n;
        return k;
    }();
    const std::optional<RecordLabel> cut = FindRecordLabel(*boundary, records, lines, facts, pageTexts);
    const int opener = boundary->positions.front();
    if (!cut && pageTexts.size() > 1) {
        // A next page laid out otherwise (a notice, another kind of page)
        // leaves no label for both: the page's own records come first.
        proposal = ProposeTemplate(pageText, elements);
        if (proposal.found()) {
            ExtractionHost quiet;
            proposal.nextPageRecords = int(ExtractRecords(nextPageText, proposal.state, quiet).size());
            QStringList say = proposal.explanation.split(u'\n');
            say.replaceInStrings(QRegularExpression(QStringLiteral("^Not checked on another result page.*")),
                                 QStringLiteral("Not checked on the next page: no record label cuts it as it cuts "
                                                "this page; with these labels it gives %1 records.")
                                     .arg(proposal.nextPageRecords));
            proposal.explanation = say.join(u'\n');
        }
        return proposal;
    }
    if (!cut) {
        proposal.explanation = QStringLiteral("No record label found: the lines \"%1\" repeat, but no label cuts the "
                                              "page at them alone.")
                                   .arg(lines[opener].key);
        return proposal;
    }
    const QString &recordLabel = cut->label;
    const QStringList &recordTexts = cut->texts;
    const Kind &first = cut->first;
    const QSet<int> &taken = cut->taken;

    const int minPresent = std::max(2, int(std::ceil(0.2 * n)));
    QList<CaptionLine> captions;
    const QList<int> captionOf = FindCaptions(lines, records, minPresent, captions);
    std::vector<Kind> kinds = FindKinds(lines, facts, records, captionOf, taken, minPresent);
    for (Kind &kind : kinds) {
        const QStringList values = PresentValues(kind, lines);
        kind.recogniser = RecogniserFor(values);
        kind.values = QStringList(n);
        double offsets = 0;
        for (int r = 0; r < n; ++r) {
            if (kind.lineOf[r] < 0)
                continue;
            const QString value = lines[kind.lineOf[r]].value.mid(kind.inlineCaption.isEmpty() ? 0 : kind.inlineCaption.size() + 2);
            kind.values[r] = Recognised(kind.recogniser, ReplaceControlChars(value));
            offsets += kind.lineOf[r] - records.start[r];
        }
        kind.meanOffset = offsets / kind.present;
    }

    // Which kinds become fields: not a block's container, not the same text
    // in every record (a "Details" link, an advertisement), not a link's
    // markup unless it leads to an address or a number, and not the same
    // values as another field.
    std::vector<bool> keep(kinds.size(), true);
    // A link with the same text in every record that reads like "Show
    // number" hides the phone number until clicked: the capture clicks it
    // first, and the lines that read like it then hold the number.
    QString reveal;
    for (const Kind &kind : kinds) {
        const QString &key = lines[FirstLine(kind)].key;
        const QStringList values = PresentValues(kind, lines);
        if (IsLinkLine(key) && !IsMarkupLine(key) && kind.present * 2 > n && AllEqual(values)
            && ReadsLikeReveal(values.front())) {
            reveal = values.front();
            break;
        }
    }
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        Kind &kind = kinds[k];
        const QStringList values = PresentValues(kind, lines);
        const bool markup = IsMarkupLine(lines[FirstLine(kind)].key);
        if (!reveal.isEmpty() && !markup && values.count(reveal) * 2 >= values.size()) {
            kind.recogniser = Recogniser::Phones;
            continue;
        }
        const auto containers = std::count_if(kind.lineOf.begin(), kind.lineOf.end(),
                                              [&](int i) { return i >= 0 && facts[i].container; });
        QStringList given;
        for (const QString &v : kind.values) {
            if (!v.isEmpty())
                given.append(v);
        }
        // A recognised value the same in every record may be the records'
        // own (one switchboard); one that only some records have is an
        // advertisement's.
        const bool constant = n >= 3 && (AllEqual(values) || (given.size() > 1 && AllEqual(given)))
                              && (kind.recogniser == Recogniser::None || kind.present < n);
        // A text in every record under a label of its own, and no caption
        // or link, is a value the records share.
        const QString &key = lines[FirstLine(kind)].key;
        const bool shared = kind.present == n && !IdAndClass(key).isEmpty() && !IsLinkLine(key)
                            && !values.front().trimmed().endsWith(u':');
        if (containers * 2 > kind.present || (constant && !shared))
            keep[k] = false;
        else if (markup && kind.recogniser != Recogniser::Emails && kind.recogniser != Recogniser::HTTPs
                 && !(kind.recogniser == Recogniser::Phones && kind.type == u"link:tel"))
            keep[k] = false;
    }
    // Of two kinds with the same values (a link's text and its target, the
    // line around it), the one whose label says more stays: a link's markup
    // last, then one without id and class, then a link's text.
    const auto rank = [&](const Kind &kind) {
        const QString &key = lines[FirstLine(kind)].key;
        return std::tuple{!IsMarkupLine(key), !IdAndClass(key).isEmpty(), !IsLinkLine(key), IdAndClass(key).size(),
                          kind.present};
    };
    const auto sameValues = [n](const Kind &a, const Kind &b) {
        int common = 0;
        for (int r = 0; r < n; ++r) {
            if (a.values[r].isEmpty() || b.values[r].isEmpty())
                continue;
            if (!SameValue(a.recogniser == b.recogniser ? a.recogniser : Recogniser::None, a.values[r], b.values[r]))
                return false;
            ++common;
        }
        // Two kinds of one recogniser that are never in one record are one
        // kind of value that stands in two places.
        return common > 0 || (a.recogniser != Recogniser::None && a.recogniser == b.recogniser);
    };
    Kind firstValues = first;
    firstValues.values = QStringList(n);
    for (int r = 0; r < n; ++r)
        firstValues.values[r] = lines[first.lineOf[r]].value;
    // The kinds left out for another's values, ranked, stand in for it
    // where no label finds its lines alone.
    std::vector<std::vector<std::size_t>> twins(kinds.size());
    for (std::size_t a = 0; a < kinds.size(); ++a) {
        if (!keep[a])
            continue;
        if (sameValues(kinds[a], firstValues)) {
            keep[a] = false;
            continue;
        }
        for (std::size_t b = a + 1; b < kinds.size(); ++b) {
            if (!keep[b] || !sameValues(kinds[a], kinds[b]))
                continue;
            const bool over = rank(kinds[b]) > rank(kinds[a]);
            const std::size_t stays = over ? b : a;
            const std::size_t goes = over ? a : b;
            keep[goes] = false;
            twins[stays].push_back(goes);
            for (std::size_t twin : twins[goes])
                twins[stays].push_back(twin);
            twins[goes].clear();
            if (over)
                break;
        }
    }
    for (std::vector<std::size_t> &list : twins)
        std::stable_sort(list.begin(), list.end(), [&](std::size_t x, std::size_t y) { return rank(kinds[x]) > rank(kinds[y]); });

    // Labels, each checked on the records as the capture cuts them, on
    // every page; then values cut clean of the blanks and marks around them.
    std::vector<std::size_t> fields;
    QStringList leftOut;
    for (std::size_t chosen = 0; chosen < kinds.size(); ++chosen) {
        if (!keep[chosen])
            continue;
        std::size_t k = chosen;
        std::optional<LabelForm> form = BestLabel(CandidateLabels(kinds[k], lines, captions), kinds[k], lines, recordTexts);
        for (std::size_t twin : twins[chosen]) {
            if (form)
                break;
            k = twin;
            form = BestLabel(CandidateLabels(kinds[k], lines, captions), kinds[k], lines, recordTexts);
        }
        Kind &kind = kinds[k];
        if (!form) {
            leftOut.append(lines[FirstLine(kinds[chosen])].key);
            continue;
        }
        kind.label = form->label;
        QStringList raw;
        for (int r = 0; r < n; ++r) {
            if (kind.lineOf[r] >= 0)
                raw.append(ReplaceControlChars(lines[kind.lineOf[r]].value.mid(form->skip)));
        }
        // A phone number's link gives the number alone.
        if (kind.type != u"link:tel") {
            if (const std::optional<QString> formula = CleaningFormula(kind.recogniser, raw)) {
                kind.formula = *formula;
                kind.recogniser = Recogniser::None;
            }
        }
        fields.push_back(k);
    }
    std::stable_sort(fields.begin(), fields.end(),
                     [&](std::size_t a, std::size_t b) { return kinds[a].meanOffset < kinds[b].meanOffset; });

    TemplateState &state = proposal.state;
    FieldSpec opening;
    opening.Label = recordLabel;
    state.Fields.append(opening);
    // A table's header row names the columns its cells stand in.
    const QStringList header = HeaderCells(lines, records.start.front());
    const auto columnCaption = [&](const Kind &kind) {
        const int r = int(std::find_if(kind.lineOf.begin(), kind.lineOf.end(), [](int i) { return i >= 0; })
                          - kind.lineOf.begin());
        return header.value(ColumnOf(lines, records.start[r], kind.lineOf[r]) - 1);
    };
    const QString firstKey = lines[first.lineOf.front()].key;
    QString firstName = !columnCaption(first).isEmpty() ? columnCaption(first) : CaptionFromKeys(KindKeys(first, lines));
    QStringList names{firstName.isEmpty() ? QStringLiteral("name") : firstName};
    QStringList keys{firstKey};
    // What each field's values are, whether a flag or a formula cuts them out.
    QList<Recogniser> holds{Recogniser::None};
    for (std::size_t k : fields) {
        const Kind &kind = kinds[k];
        FieldSpec spec;
        spec.Label = kind.label;
        if (!kind.formula.isEmpty())
            spec.Formula = kind.formula;
        spec.Emails = kind.recogniser == Recogniser::Emails;
        spec.HTTPs = kind.recogniser == Recogniser::HTTPs;
        spec.Phones = kind.recogniser == Recogniser::Phones;
        state.Fields.append(spec);
        holds.append(kind.formula.isEmpty() || kind.formula == TrimFormula ? kind.recogniser : Recogniser::Phones);
        const QString &key = lines[FirstLine(kind)].key;
        keys.append(key);
        QString name = kind.caption >= 0 ? CaptionFromText(captions[kind.caption].value) : QString();
        if (name.isEmpty())
            name = CaptionFromText(kind.inlineCaption);
        if (name.isEmpty())
            name = columnCaption(kind);
        if (name.isEmpty() && (IsLinkLine(key) || kind.told))
            name = RecogniserCaption(kind.recogniser);
        if (name.isEmpty())
            name = CaptionFromKeys(KindKeys(kind, lines));
        if (name.isEmpty())
            name = RecogniserCaption(kind.recogniser);
        if (name.isEmpty())
            name = RecogniserCaption(holds.back());
        names.append(name);
    }
    // A phone number or an address that stands in no line of its own (a list
    // item's text, beside its name) is taken from the line that opens the
    // record, by that line's label, through the recogniser.
    for (const Recogniser recogniser : {Recogniser::Emails, Recogniser::HTTPs, Recogniser::Phones}) {
        if (holds.contains(recogniser) || !FindsInHalf(recogniser, PresentValues(openers, lines)))
            continue;
        QList<LabelForm> forms;
        for (const QString &label : GeneralLabels(KindKeys(openers, lines), false) + GeneralLabels(KindKeys(openers, lines), true))
            forms.append({label, 0});
        const QList<LabelForm> plain = forms;
        for (const LabelForm &form : plain)
            forms.append({AtLineStart(form.label), 0});
        const std::optional<LabelForm> form = BestLabel(forms, openers, lines, recordTexts);
        if (!form)
            continue;
        FieldSpec spec;
        spec.Label = form->label;
        spec.Emails = recogniser == Recogniser::Emails;
        spec.HTTPs = recogniser == Recogniser::HTTPs;
        spec.Phones = recogniser == Recogniser::Phones;
        QStringList raw;
        for (int line : openers.lineOf)
            raw.append(ReplaceControlChars(lines[line].value));
        if (const std::optional<QString> formula = CleaningFormula(recogniser, raw)) {
            spec.Formula = *formula;
            spec.Phones = false;
        }
        state.Fields.append(spec);
        holds.append(recogniser);
        keys.append(lines[openers.lineOf.front()].key);
        names.append(RecogniserCaption(recogniser));
    }
    state.FieldCount = int(state.Fields.size());
    if (!reveal.isEmpty())
        state.PhoneTogglePattern = ToggleItem(reveal);
    int chosenElement = -1;
    state.NextPage = ProposeNextPage(elements, &chosenElement);

    // What the template gives, by the capture's own extraction.
    ExtractionHost quiet;
    const std::vector<CapturedRecord> captured = ExtractRecords(pageText, state, quiet);
    proposal.records = int(captured.size());
    proposal.recordKey = lines[opener].key;
    QSet<QString> usedCaptions;
    for (qsizetype f = 0; f < state.Fields.size(); ++f) {
        ProposedField field;
        field.lineKey = keys[f];
        QString name = names[f].isEmpty() ? QStringLiteral("Field %1").arg(f) : names[f];
        for (int copy = 2; usedCaptions.contains(name.toLower()); ++copy)
            name = QStringLiteral("%1 %2").arg(names[f].isEmpty() ? QStringLiteral("Field") : names[f]).arg(copy);
        usedCaptions.insert(name.toLower());
        field.caption = name;
        for (const CapturedRecord &record : captured) {
            const QString value = record.cells.value(f).join(u' ').trimmed();
            if (value.isEmpty())
                continue;
            if (field.found++ == 0)
                field.example = value;
        }
        proposal.fields.append(field);
    }
    for (const ElementInfo &element : elements) {
        if (element.index == chosenElement && chosenElement >= 0) {
            proposal.nextPageElement = chosenElement;
            proposal.nextPageText = ElementWords(element);
        }
    }

    QStringList say;
    const QList<int> firstPage = OnPage(boundary->positions, pages.front());
    say.append(QStringLiteral("%1 records, each opening with the line \"%2\" (about every %3 lines).")
                   .arg(QString::number(proposal.records), proposal.recordKey,
                        QString::number(std::lround(Mean(firstPage)))));
    for (qsizetype f = 0; f < proposal.fields.size(); ++f) {
        const ProposedField &field = proposal.fields[f];
        const FieldSpec &spec = state.Fields[f];
        const QString flag = spec.Emails ? QStringLiteral(", Emails") : spec.HTTPs ? QStringLiteral(", HTTPs")
                           : spec.Phones ? QStringLiteral(", Phones") : QString();
        const QString formula = spec.Formula == FieldSpec().Formula ? QString()
                                                                    : QStringLiteral(", formula %1").arg(spec.Formula);
        say.append(QStringLiteral("Field %1 \"%2\": label %3%4%5, in %6 of %7 records, e.g. \"%8\"")
                       .arg(QString::number(f), field.caption, spec.Label, flag, formula, QString::number(field.found),
                            QString::number(proposal.records), field.example.left(60)));
    }
    if (!leftOut.isEmpty())
        say.append(QStringLiteral("Left out: the lines \"%1\", which no label finds without taking other lines "
                                  "in some records.")
                       .arg(leftOut.join(u"\", \""_s)));
    if (pageTexts.size() > 1) {
        const std::vector<CapturedRecord> next = ExtractRecords(pageTexts[1], state, quiet);
        proposal.nextPageRecords = int(next.size());
        QStringList found;
        for (qsizetype f = 0; f < proposal.fields.size(); ++f) {
            const auto with = std::count_if(next.begin(), next.end(), [&](const CapturedRecord &record) {
                return !record.cells.value(f).join(QString()).trimmed().isEmpty();
            });
            found.append(QStringLiteral("%1 in %2").arg(proposal.fields[f].caption, QString::number(with)));
        }
        if (next.empty())
            say.append(QStringLiteral("Checked on the next page: it gives no records with these labels; it holds "
                                      "none, or lays its records out otherwise."));
        else
            say.append(QStringLiteral("Checked on the next page: %1 records (%2).")
                           .arg(QString::number(next.size()), found.join(u", "_s)));
    } else {
        say.append(QStringLiteral("Not checked on another result page (no next page was read): the labels fit "
                                  "this page, and may not fit the records of the others."));
    }
    if (!reveal.isEmpty())
        say.append(QStringLiteral("Phone numbers: shown by clicking the links \"%1\" first.").arg(reveal));
    if (state.NextPage.Pattern.isEmpty())
        say.append(QStringLiteral("Next page: nothing reads like \"next\"; the template turns no pages."));
    else
        say.append(QStringLiteral("Next page: the %1 \"%2\", found by %3 (%4).")
                       .arg(state.NextPage.TagName == u"A" ? QStringLiteral("link") : state.NextPage.TagName.toLower(),
                            proposal.nextPageText, TypeWords(state.NextPage.Type), state.NextPage.Pattern));
    proposal.explanation = say.join(u'\n');
    return proposal;
}

} // namespace harvexa
