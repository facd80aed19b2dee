#include "workbench/proposer.h"

#include "workbench/labelpicker.h"

#include "capture/extraction.h"
#include "capture/textclean.h"
#include "template/alternatives.h"
#include "template/formulas.h"
#include "template/regex.h"

#include <QHash>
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
};

QList<Line> ReadLines(const QString &pageText)
{
    QList<Line> lines;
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
        lines.append({line.first(colon).toString(), line.sliced(colon + 2).toString()});
    }
    return lines;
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

enum Level { Exact, Digits, TagOnly, LevelCount };

QString LevelKey(Level level, const QString &key)
{
    switch (level) {
    case Exact:
        return key;
    case Digits:
        return DigitKey(key);
    case TagOnly:
    case LevelCount:
        break;
    }
    return TagKey(key);
}

// ---------------------------------------------------------------------------
// The recognisers, as the capture applies them

enum class Recogniser { None, Emails, HTTPs, Phones };

// A phone number as the capture's recogniser finds one, with at least seven
// digits: the recogniser also takes a date or a run of figures.
bool HasPhone(const QString &value)
{
    bool found = false;
    const QString phone = ExtractPhone(value, &found);
    return found && std::count_if(phone.begin(), phone.end(), [](QChar c) { return c.isDigit(); }) >= 7;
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

// A label that matches each of keys: the common start and end, and between
// them the wildcard where every key has something there, else the
// alternatives written out. Record labels are used as a regular expression
// as written, where "*" is no wildcard, so they always get alternatives.
QString CommonLabel(const QStringList &keys, bool recordLabel)
{
    if (keys.size() == 1)
        return LiteralLabel(keys.front());
    qsizetype shortest = keys.front().size();
    for (const QString &k : keys)
        shortest = std::min(shortest, k.size());
    qsizetype prefix = 0;
    while (prefix < shortest && std::all_of(keys.begin(), keys.end(), [&](const QString &k) {
               return k.at(prefix) == keys.front().at(prefix);
           }))
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < shortest - prefix && std::all_of(keys.begin(), keys.end(), [&](const QString &k) {
               return k.at(k.size() - 1 - suffix) == keys.front().at(keys.front().size() - 1 - suffix);
           }))
        ++suffix;
    QStringList middles;
    bool allFilled = true;
    for (const QString &k : keys) {
        const QString middle = k.mid(prefix, k.size() - prefix - suffix);
        allFilled = allFilled && !middle.isEmpty();
        if (!middles.contains(middle))
            middles.append(middle);
    }
    const QString start = LiteralLabel(QStringView(keys.front()).first(prefix));
    const QString end = LiteralLabel(QStringView(keys.front()).last(suffix));
    if (!recordLabel && allFilled)
        return start + u'*' + end;
    QStringList escaped;
    for (const QString &m : middles)
        escaped.append(LiteralLabel(m));
    return start + QStringLiteral("(?:") + escaped.join(u'|') + u')' + end;
}

// Anchors a label at the start of a line, for labels that also occur inside
// other lines.
QString AtLineStart(const QString &label)
{
    return QStringLiteral("(?m)^") + label;
}

// ---------------------------------------------------------------------------
// The record boundary

struct LineFacts
{
    bool container = false;   // holds the text of the lines after it
    bool phone = false;       // holds a phone number
    bool email = false;       // holds an e-mail address
    bool contact() const { return phone || email; }
};

QList<LineFacts> Facts(const QList<Line> &lines)
{
    QList<LineFacts> facts(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &value = lines[i].value;
        if (i + 1 < lines.size()) {
            const QString &next = lines[i + 1].value;
            facts[i].container = !next.isEmpty() && value.size() > next.size() && value.contains(next)
                                 && (value.contains(u'\u00B7') || value.contains(u'\t'));
        }
        facts[i].phone = HasPhone(value);
        facts[i].email = HasEmail(value);
    }
    return facts;
}

struct Boundary
{
    Level level = Exact;
    QString group;
    QList<int> positions;   // the lines that open the records
    double score = 0;
    int demerits = 0;       // a container, a constant text, a link's line
};

double Mean(const QList<int> &positions)
{
    return double(positions.back() - positions.front()) / double(positions.size() - 1);
}

// How alike the blocks between positions are: the mean number of line labels
// in a block over the number in all of them together (1 when every block has
// the same labels). Blocks cut in halves (a name link and an e-mail link
// taken as openers) alternate between two sets. The last block, which runs
// into the page's footer, is left out.
double Consistency(const QList<int> &positions, const QList<int> &keyIds, int keyCount)
{
    std::vector<int> lastSeen(std::size_t(keyCount), -1);
    std::vector<bool> inAny(std::size_t(keyCount), false);
    qsizetype total = 0;
    qsizetype distinct = 0;
    for (qsizetype j = 0; j + 1 < positions.size(); ++j) {
        for (int i = positions[j] + 1; i < positions[j + 1]; ++i) {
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
    const qsizetype blocks = positions.size() - 1;
    return distinct == 0 ? 1.0 : double(total) / double(blocks) / double(distinct);
}

// How well the lines at positions cut the page into records: the share of
// the page they span, the regularity of their spacing (squared: a regular
// block is what a result list looks like), how alike the blocks are, and a
// bonus for blocks that hold contact data.
double BoundaryScore(const QList<int> &positions, const QList<LineFacts> &facts, const QList<int> &keyIds, int keyCount)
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
    const double coverage = double(positions.back() - positions.front()) / double(facts.size());
    qsizetype withContact = 0;
    for (qsizetype j = 0; j < n; ++j) {
        const qsizetype end = j + 1 < n ? positions[j + 1]
                                        : std::min<qsizetype>(facts.size(), positions[j] + qsizetype(std::lround(mean)));
        for (qsizetype i = positions[j]; i < end; ++i) {
            if (facts[i].contact()) {
                ++withContact;
                break;
            }
        }
    }
    return coverage * regularity * regularity * Consistency(positions, keyIds, keyCount)
           * (1.0 + double(withContact) / double(n));
}

// One past the last line of the block that opens at p, one of positions:
// the next position, or for the last as far as the block before it.
int UnitEnd(const QList<int> &positions, int p, int lineCount)
{
    const auto at = std::lower_bound(positions.begin(), positions.end(), p);
    if (at + 1 != positions.end())
        return *(at + 1);
    const int widest = positions.size() > 1 ? positions.back() - positions[positions.size() - 2] : 1;
    return std::min(lineCount, p + widest);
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

std::optional<Boundary> FindBoundary(const QList<Line> &lines, const QList<LineFacts> &facts)
{
    QHash<QString, int> keyCount;
    QHash<QString, int> keyId;
    QList<int> keyIds;
    for (const Line &line : lines) {
        ++keyCount[line.key];
        auto id = keyId.find(line.key);
        if (id == keyId.end())
            id = keyId.insert(line.key, int(keyId.size()));
        keyIds.append(*id);
    }
    std::vector<Boundary> candidates;
    // The tag-only groups come twice: with every line of the tag, and without
    // the lines whose label occurs once (a table's header row among its
    // "odd" and "even" rows).
    for (int variant = 0; variant <= LevelCount; ++variant) {
        const Level level = Level(std::min(variant, int(TagOnly)));
        const bool withoutSingles = variant == LevelCount;
        QHash<QString, QList<int>> groups;
        QList<QString> order;
        for (int i = 0; i < lines.size(); ++i) {
            if (withoutSingles && keyCount.value(lines[i].key) < 2)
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
            if (positions.size() < 2)
                continue;
            // A generalised group whose lines all share one label is that label's group.
            if (level != Exact && std::all_of(positions.begin(), positions.end(), [&](int i) {
                    return lines[i].key == lines[positions.front()].key;
                }))
                continue;
            Boundary b{level, group, positions, BoundaryScore(positions, facts, keyIds, int(keyId.size())), 0};
            const auto containers = std::count_if(positions.begin(), positions.end(), [&](int i) { return facts[i].container; });
            const bool constant = std::all_of(positions.begin(), positions.end(), [&](int i) {
                return lines[i].value == lines[positions.front()].value;
            });
            // A block whose phone number or address stands in no line of
            // its own (bare text beside a heading) is read from its container.
            const auto ownData = std::count_if(positions.begin(), positions.end(), [&](int p) {
                return HoldsOwnContact(facts, p, UnitEnd(positions, p, int(facts.size())));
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
        if (a.positions.size() != b.positions.size())
            return a.positions.size() > b.positions.size();
        return a.positions.front() < b.positions.front();
    };
    for (const Boundary &b : candidates) {
        if (b.score >= best->score * 0.98 && better(b, *chosen))
            chosen = &b;
    }
    return *chosen;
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

    int caption = -1;   // the caption line right before each of its lines (Captions), or -1

    Recogniser recogniser = Recogniser::None;
    QStringList values;   // per record: the value a capture gives, empty when absent
    QString label;
    double meanOffset = 0;   // its mean line offset from the record's start
};

struct Records
{
    QList<int> start;   // the first line of each record
    QList<int> end;     // one past its last line
};

Records CutRecords(const Boundary &boundary, int lineCount)
{
    Records r;
    const QList<int> &p = boundary.positions;
    int widest = 1;
    for (qsizetype j = 0; j + 1 < p.size(); ++j)
        widest = std::max(widest, p[j + 1] - p[j]);
    for (qsizetype j = 0; j < p.size(); ++j) {
        r.start.append(p[j]);
        // The last record runs to the end of the page; what follows its
        // block (a pager, a footer) is no part of it.
        r.end.append(j + 1 < p.size() ? p[j + 1] : std::min(lineCount, p[j] + widest));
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
    for (qsizetype r = 0; r < n; ++r) {
        for (int i = records.start[r]; i < records.end[r]; ++i) {
            const QPair<QString, QString> pair{lines[i].key, lines[i].value};
            if (present.value(pair) < minPresent || !LooksLikeCaption(lines[i]))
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

// The kinds of line that recur in at least minPresent records. Lines are
// first grouped by their exact label; those left over by their label with
// digit runs generalised, then by their tag alone. A line right after a
// caption is grouped by that caption too, so a value keeps its kind when the
// record leaves out the lines before it. Caption lines and the lines in
// `taken` are no kind's.
std::vector<Kind> FindKinds(const QList<Line> &lines, const Records &records, const QList<int> &captionOf,
                            const QSet<int> &taken, int minPresent)
{
    std::vector<Kind> kinds;
    QSet<int> assigned = taken;
    const qsizetype n = records.start.size();
    for (int level = Exact; level < LevelCount; ++level) {
        QHash<QPair<QString, int>, std::size_t> index;
        std::vector<Kind> found;
        for (qsizetype r = 0; r < n; ++r) {
            QHash<QString, int> seen;
            for (int i = records.start[r]; i < records.end[r]; ++i) {
                const int caption = i > records.start[r] ? captionOf[i - 1] : -1;
                QString group = LevelKey(Level(level), lines[i].key);
                if (caption >= 0)
                    group += u'\u0001' + QString::number(caption);
                // Counted over all the record's lines: a label counts them all.
                const int ordinal = ++seen[group];
                if (assigned.contains(i) || captionOf[i] >= 0)
                    continue;
                const QPair<QString, int> id{group, ordinal};
                auto it = index.find(id);
                if (it == index.end()) {
                    Kind k;
                    k.level = Level(level);
                    k.group = group;
                    k.ordinal = ordinal;
                    k.caption = caption;
                    k.lineOf = QList<int>(n, -1);
                    found.push_back(std::move(k));
                    it = index.insert(id, found.size() - 1);
                }
                found[*it].lineOf[r] = i;
            }
        }
        for (Kind &k : found) {
            k.present = int(std::count_if(k.lineOf.begin(), k.lineOf.end(), [](int i) { return i >= 0; }));
            if (k.present < minPresent)
                continue;
            for (int i : k.lineOf) {
                if (i >= 0)
                    assigned.insert(i);
            }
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

// What a line's label says: its id and class, without record numbers; a
// heading without them holds a name.
QString CaptionFromKey(const QString &key)
{
    static const QStringList headings = {u"H1"_s, u"H2"_s, u"H3"_s, u"H4"_s, u"H5"_s, u"H6"_s, u"STRONG"_s, u"B"_s};
    if (IdAndClass(key).isEmpty() && headings.contains(TagOf(key)))
        return QStringLiteral("name");
    QString caption;
    for (const QChar c : IdAndClass(key)) {
        if (!c.isDigit())
            caption.append(c);
    }
    caption = caption.simplified();
    while (!caption.isEmpty() && QStringView(u"-_").contains(caption.back()))
        caption.chop(1);
    while (!caption.isEmpty() && QStringView(u"-_").contains(caption.front()))
        caption.remove(0, 1);
    return caption;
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

// The ways of writing the label of one kind's lines, most readable first.
QStringList BaseLabels(const Kind &kind, const QList<Line> &lines, bool recordLabel)
{
    const QStringList keys = KindKeys(kind, lines);
    if (kind.level == Digits && keys.size() > 1) {
        const QString key = LevelKey(Digits, keys.front());
        if (recordLabel)
            return {WithDigitRuns(key, u"\\d+")};
        return {WithDigitRuns(key, u"*"), WithDigitRuns(key, u"\\d+")};
    }
    if (kind.level == TagOnly && keys.size() > 1) {
        const QString common = CommonLabel(keys, recordLabel);
        const QString spelled = CommonLabel(keys, true);
        return common == spelled ? QStringList{common} : QStringList{common, spelled};
    }
    return {LiteralLabel(keys.front())};
}

// ---------------------------------------------------------------------------
// Checking labels with the capture's own patterns

// What the capture's pattern for label finds in a record: the value, or nothing.
std::optional<QString> Captured(const QString &label, const QString &record)
{
    try {
        const Regex pattern(LabelToPattern(label));
        RegexMatch m;
        if (!pattern.match(record, 0, m))
            return std::nullopt;
        return m.captured(m.lastGroup());
    } catch (const RegexError &) {
        return std::nullopt;
    }
}

// How many records a label gives the kind's own value in, less those in
// which it gives any other; nothing for a label that gives a wrong value.
struct LabelCheck
{
    int right = 0;
    int wrong = 0;
};

LabelCheck CheckLabel(const QString &label, const Kind &kind, const QList<Line> &lines, const QStringList &recordTexts)
{
    LabelCheck check;
    for (qsizetype r = 0; r < recordTexts.size(); ++r) {
        const std::optional<QString> value = Captured(label, recordTexts[r]);
        const int line = kind.lineOf[r];
        if (line >= 0 && value && *value == lines[line].value)
            ++check.right;
        else if (value || line >= 0)
            ++check.wrong;
    }
    return check;
}

// Whether, in every record, the kind's line follows right after the lines of
// its group that come before it in the record.
bool OrdinalsAdjacent(const Kind &kind, const QList<Line> &lines)
{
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

QStringList CandidateLabels(const Kind &kind, const QList<Line> &lines, const QList<CaptionLine> &captions)
{
    const QStringList bases = BaseLabels(kind, lines, false);
    QStringList out;
    if (kind.caption >= 0) {
        const CaptionLine &caption = captions[kind.caption];
        const QString before = LiteralLabel(caption.key) + QStringLiteral(": ") + LiteralLabel(caption.value)
                               + QStringLiteral("\\R");
        for (const QString &base : bases)
            out.append(before + base);
    }
    if (kind.ordinal == 1) {
        out += bases;
    } else if (kind.caption < 0) {
        // The ordinal-th line of its label: each line before it is skipped
        // as "label: value", with any lines between.
        const QString between = OrdinalsAdjacent(kind, lines) ? QStringLiteral(": *\\R")
                                                               : QStringLiteral(": .+\\R(?:.+\\R){0,}?");
        for (const QString &base : bases)
            out.append(base + (between + base).repeated(kind.ordinal - 1));
    }
    const QStringList plain = out;
    for (const QString &label : plain)
        out.append(AtLineStart(label));
    return out;
}

// The first of labels that gives the kind's value in every record it is in
// and nothing elsewhere, else the one that does so in the most records.
std::optional<QString> BestLabel(const QStringList &labels, const Kind &kind, const QList<Line> &lines,
                                 const QStringList &recordTexts)
{
    std::optional<QString> best;
    int bestMargin = 0;
    for (const QString &label : labels) {
        const LabelCheck check = CheckLabel(label, kind, lines, recordTexts);
        if (check.wrong == 0 && check.right > 0)
            return label;
        if (check.right - check.wrong > bestMargin) {
            best = label;
            bestMargin = check.right - check.wrong;
        }
    }
    return best;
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

Proposal ProposeTemplate(const QString &pageText, const std::vector<ElementInfo> &elements)
{
    Proposal proposal;
    const QList<Line> lines = ReadLines(pageText);
    const QList<LineFacts> facts = Facts(lines);
    const std::optional<Boundary> boundary = FindBoundary(lines, facts);
    if (!boundary) {
        proposal.explanation = QStringLiteral("No repeating structure: no line label of the page text recurs, so "
                                              "there are no records to propose fields for.");
        return proposal;
    }
    const Records records = CutRecords(*boundary, int(lines.size()));
    const int n = int(records.start.size());

    // Field 0 opens every record. A line that holds the whole block (a table
    // row) opens it, and the line after it gives the value.
    Kind first;
    first.level = boundary->level;
    first.group = boundary->group;
    first.lineOf = records.start;
    first.present = n;
    const Kind openers = first;   // the lines that open the records, whatever field 0 reads
    QStringList firstLabels = BaseLabels(first, lines, true);
    QSet<int> taken(records.start.begin(), records.start.end());
    const int opener = boundary->positions.front();
    if (facts[opener].container) {
        const QString nextKey = opener + 1 < lines.size() ? lines[opener + 1].key : QString();
        const bool sameNext = std::all_of(records.start.begin(), records.start.end(), [&](int i) {
            return i + 1 < lines.size() && lines[i + 1].key == nextKey && facts[i].container;
        });
        if (sameNext) {
            QStringList withValue;
            for (const QString &label : firstLabels)
                withValue.append(label + QStringLiteral(": [^\\r\\n]+\\R") + LiteralLabel(nextKey));
            firstLabels = withValue + firstLabels;
            for (int r = 0; r < n; ++r) {
                first.lineOf[r] = records.start[r] + 1;
                taken.insert(first.lineOf[r]);
            }
        }
    }
    QString recordLabel;
    QStringList recordTexts;
    for (const QString &base : firstLabels) {
        for (const QString &label : {base, AtLineStart(base)}) {
            QStringList texts;
            try {
                texts = SplitRecords(pageText, label);
            } catch (const RegexError &) {
                continue;
            }
            if (texts.size() == n && CheckLabel(label, first, lines, texts).wrong == 0) {
                recordLabel = label;
                recordTexts = texts;
                break;
            }
        }
        if (!recordLabel.isEmpty())
            break;
    }
    if (recordLabel.isEmpty()) {
        proposal.explanation = QStringLiteral("No record label found: the lines \"%1\" repeat, but no label cuts the "
                                              "page at them alone.")
                                   .arg(lines[opener].key);
        return proposal;
    }

    const int minPresent = std::max(2, int(std::ceil(0.2 * n)));
    QList<CaptionLine> captions;
    const QList<int> captionOf = FindCaptions(lines, records, minPresent, captions);
    std::vector<Kind> kinds = FindKinds(lines, records, captionOf, taken, minPresent);
    for (Kind &kind : kinds) {
        const QStringList values = PresentValues(kind, lines);
        kind.recogniser = RecogniserFor(values);
        kind.values = QStringList(n);
        double offsets = 0;
        for (int r = 0; r < n; ++r) {
            if (kind.lineOf[r] < 0)
                continue;
            kind.values[r] = Recognised(kind.recogniser, ReplaceControlChars(lines[kind.lineOf[r]].value));
            offsets += kind.lineOf[r] - records.start[r];
        }
        kind.meanOffset = offsets / kind.present;
    }

    // Which kinds become fields: not a block's container, not the same text
    // in every record (a "Details" link), not a link's markup unless it holds
    // an address, and not the same values as another field.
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
        const bool constant = n >= 3 && kind.recogniser == Recogniser::None && AllEqual(values);
        if (containers * 2 > kind.present || constant)
            keep[k] = false;
        else if (markup && kind.recogniser != Recogniser::Emails && kind.recogniser != Recogniser::HTTPs)
            keep[k] = false;
    }
    // Of two kinds with the same values (a link's text and the line around
    // it), the one whose label says more stays.
    const auto rank = [&](const Kind &kind) {
        const QString &key = lines[FirstLine(kind)].key;
        return std::pair{IsLinkLine(key) ? 0 : 1, IdAndClass(key).size()};
    };
    const auto sameValues = [n](const QStringList &a, const QStringList &b) {
        int common = 0;
        for (int r = 0; r < n; ++r) {
            if (a[r].isEmpty() || b[r].isEmpty())
                continue;
            if (a[r] != b[r])
                return false;
            ++common;
        }
        return common > 0;
    };
    QStringList firstValues(n);
    for (int r = 0; r < n; ++r)
        firstValues[r] = lines[first.lineOf[r]].value;
    for (std::size_t a = 0; a < kinds.size(); ++a) {
        if (!keep[a])
            continue;
        if (sameValues(kinds[a].values, firstValues)) {
            keep[a] = false;
            continue;
        }
        for (std::size_t b = a + 1; b < kinds.size(); ++b) {
            if (!keep[b] || !sameValues(kinds[a].values, kinds[b].values))
                continue;
            if (rank(kinds[b]) > rank(kinds[a])) {
                keep[a] = false;
                break;
            }
            keep[b] = false;
        }
    }

    // Labels, each checked on the records as the capture cuts them.
    std::vector<std::size_t> fields;
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        if (!keep[k])
            continue;
        const std::optional<QString> label = BestLabel(CandidateLabels(kinds[k], lines, captions), kinds[k], lines, recordTexts);
        if (!label)
            continue;
        kinds[k].label = *label;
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
    QStringList names{!columnCaption(first).isEmpty() ? columnCaption(first) : CaptionFromKey(firstKey)};
    QStringList keys{firstKey};
    for (std::size_t k : fields) {
        const Kind &kind = kinds[k];
        FieldSpec spec;
        spec.Label = kind.label;
        spec.Emails = kind.recogniser == Recogniser::Emails;
        spec.HTTPs = kind.recogniser == Recogniser::HTTPs;
        spec.Phones = kind.recogniser == Recogniser::Phones;
        state.Fields.append(spec);
        const QString &key = lines[FirstLine(kind)].key;
        keys.append(key);
        QString name = kind.caption >= 0 ? CaptionFromText(captions[kind.caption].value) : QString();
        if (name.isEmpty())
            name = columnCaption(kind);
        if (name.isEmpty())
            name = CaptionFromKey(key);
        if (name.isEmpty())
            name = RecogniserCaption(kind.recogniser);
        names.append(name);
    }
    // A phone number or an address that stands in no line of its own (a list
    // item's text, beside its name) is taken from the line that opens the
    // record, by that line's label, through the recogniser.
    for (const Recogniser recogniser : {Recogniser::Emails, Recogniser::HTTPs, Recogniser::Phones}) {
        const bool present = std::any_of(state.Fields.begin(), state.Fields.end(), [&](const FieldSpec &f) {
            return (recogniser == Recogniser::Emails && f.Emails) || (recogniser == Recogniser::HTTPs && f.HTTPs)
                   || (recogniser == Recogniser::Phones && f.Phones);
        });
        if (present || !FindsInHalf(recogniser, PresentValues(openers, lines)))
            continue;
        QStringList labels = BaseLabels(openers, lines, false);
        labels += BaseLabels(openers, lines, true);
        const QStringList plain = labels;
        for (const QString &label : plain)
            labels.append(AtLineStart(label));
        const std::optional<QString> label = BestLabel(labels, openers, lines, recordTexts);
        if (!label)
            continue;
        FieldSpec spec;
        spec.Label = *label;
        spec.Emails = recogniser == Recogniser::Emails;
        spec.HTTPs = recogniser == Recogniser::HTTPs;
        spec.Phones = recogniser == Recogniser::Phones;
        state.Fields.append(spec);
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
    say.append(QStringLiteral("%1 records, each opening with the line \"%2\" (about every %3 lines).")
                   .arg(QString::number(proposal.records), proposal.recordKey,
                        QString::number(std::lround(Mean(boundary->positions)))));
    for (qsizetype f = 0; f < proposal.fields.size(); ++f) {
        const ProposedField &field = proposal.fields[f];
        const FieldSpec &spec = state.Fields[f];
        const QString flag = spec.Emails ? QStringLiteral(", Emails") : spec.HTTPs ? QStringLiteral(", HTTPs")
                           : spec.Phones ? QStringLiteral(", Phones") : QString();
        say.append(QStringLiteral("Field %1 \"%2\": label %3%4, in %5 of %6 records, e.g. \"%7\"")
                       .arg(QString::number(f), field.caption, spec.Label, flag, QString::number(field.found),
                            QString::number(proposal.records), field.example.left(60)));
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
