#include "workbench/propose/kinds.h"

#include "base/textclean.h"
#include "base/regex.h"

#include <QHash>
#include <QPair>

#include <algorithm>
#include <cmath>

namespace harvexa::propose {

using namespace Qt::StringLiterals;

namespace {

// A short text that ends in a colon or stands in an element captions use,
// and is no link, address or number.
bool LooksLikeCaption(const Line &line)
{
    static const QStringList captionTags
        = {u"DT"_s, u"TH"_s, u"LABEL"_s, u"B"_s, u"STRONG"_s, u"EM"_s, u"I"_s, u"SPAN"_s, u"SMALL"_s};
    const QString text = line.value.trimmed();
    if (text.isEmpty() || text.size() > 40 || line.isLink())
        return false;
    if (HasPhone(text) || HasEmail(text) || HasWebAddress(text))
        return false;
    return text.endsWith(u':') || captionTags.contains(line.tag());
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
                seen.insert({lines[i].label, lines[i].value});
        }
        for (const auto &pair : seen)
            ++present[pair];
    }
    // A text that ends in no colon is a caption where its label carries
    // several such texts, each before its value ("Phone", "E-mail"); one
    // text alone under its own label is a value that all records share
    // (the town of a search).
    QHash<QString, int> textsOfLabel;
    for (auto it = present.cbegin(); it != present.cend(); ++it) {
        if (it.value() >= minPresent)
            ++textsOfLabel[it.key().first];
    }
    for (qsizetype r = 0; r < n; ++r) {
        for (int i = records.start[r]; i < records.end[r]; ++i) {
            const QPair<QString, QString> pair{lines[i].label, lines[i].value};
            if (present.value(pair) < minPresent || !LooksLikeCaption(lines[i]))
                continue;
            if (!lines[i].value.trimmed().endsWith(u':') && textsOfLabel.value(lines[i].label) < 2
                && !lines[i].idAndClass().isEmpty())
                continue;
            const CaptionLine caption{lines[i].label, lines[i].value};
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

// What the value of line i is: a link by its target (its text line too),
// any other line by what its text holds after its caption.
QString ValueType(const QList<Line> &lines, int i)
{
    if (lines[i].isLinkMarkup())
        return u"link:"_s + LinkTarget(lines[i].value);
    if (lines[i].kind == PageLine::Kind::LinkText)
        return u"link:"_s + LinkTarget(lines[i - 1].value);
    const QString caption = InlineCaption(lines[i].value);
    return TextType(caption.isEmpty() ? lines[i].value : lines[i].value.mid(caption.size() + 2));
}

// What FindKinds reads: the lines of the records, with the caption each
// value starts with and what it holds, per line.
struct KindSource
{
    const Pages &pages;
    const Records &records;
    const QList<int> &captionOf;
    QList<QString> types;
    QList<QString> inlineCaptions;

    KindSource(const Pages &p, const Records &r, const QList<int> &c)
        : pages(p)
        , records(r)
        , captionOf(c)
        , types(p.lines.size())
        , inlineCaptions(p.lines.size())
    {
        for (qsizetype k = 0; k < records.start.size(); ++k) {
            for (int i = records.start[k]; i < records.end[k]; ++i) {
                types[i] = ValueType(pages.lines, i);
                inlineCaptions[i] = InlineCaption(pages.lines[i].value);
            }
        }
    }

    // A caption, a container, a part of another line's value, a line around a
    // link's text (the link's lines give it once) is no kind's.
    bool mayBeKind(int i, const QSet<int> &assigned) const
    {
        const LineFacts &facts = pages.facts[i];
        return !assigned.contains(i) && captionOf[i] < 0 && !facts.container && !facts.part && !facts.aroundLink;
    }
};

// The labels at level that recur within a record.
QSet<QString> RecurringLabels(Level level, const KindSource &source)
{
    QSet<QString> recurring;
    for (qsizetype r = 0; r < source.records.start.size(); ++r) {
        QSet<QString> seen;
        for (int i = source.records.start[r]; i < source.records.end[r]; ++i) {
            const QString group = LevelKey(level, source.pages.lines[i]);
            if (seen.contains(group))
                recurring.insert(group);
            seen.insert(group);
        }
    }
    return recurring;
}

// The kinds at level among the lines not yet assigned to one, however few
// records have them.
std::vector<LineKind> KindsAt(Level level, const KindSource &source, const QSet<int> &assigned)
{
    const QSet<QString> recurring = RecurringLabels(level, source);
    const Records &records = source.records;
    QHash<QPair<QString, int>, std::size_t> index;
    std::vector<LineKind> found;
    for (qsizetype r = 0; r < records.start.size(); ++r) {
        QHash<QString, int> seen;
        QHash<QString, int> seenPlain;
        // The label of the last line before, but the record's first, that is
        // no recurring one.
        QString after;
        for (int i = records.start[r]; i < records.end[r]; ++i) {
            const int caption = i > records.start[r] ? source.captionOf[i - 1] : -1;
            const QString label = LevelKey(level, source.pages.lines[i]);
            QString group = label;
            if (caption >= 0)
                group += u'\u0001' + QString::number(caption);
            const bool told = recurring.contains(label);
            if (told)
                group += u'\u0002' + source.inlineCaptions[i] + u'\u0003' + source.types[i] + u'\u0004' + after;
            else if (i > records.start[r])
                after = DigitKey(source.pages.lines[i]);
            const int plainOrdinal = ++seenPlain[label];
            // Counted over all the record's lines: a label counts them all.
            const int ordinal = ++seen[group];
            if (!source.mayBeKind(i, assigned))
                continue;
            auto at = index.find({group, ordinal});
            if (at == index.end()) {
                LineKind kind;
                kind.level = level;
                kind.ordinal = ordinal;
                kind.lineOf = QList<int>(records.start.size(), -1);
                kind.caption = caption;
                kind.told = told;
                kind.plainOrdinal = plainOrdinal;
                found.push_back(std::move(kind));
                at = index.insert({group, ordinal}, found.size() - 1);
            }
            LineKind &kind = found[*at];
            kind.lineOf[r] = i;
            if (kind.plainOrdinal != plainOrdinal)
                kind.plainOrdinal = 0;
        }
    }
    return found;
}

// The kinds in at least minPresent records, finest level first; a line is
// of one kind at most.
std::vector<LineKind> FindKinds(const KindSource &source, const QSet<int> &taken, int minPresent)
{
    std::vector<LineKind> kinds;
    QSet<int> assigned = taken;
    for (int level = Exact; level < LevelCount; ++level) {
        for (LineKind &k : KindsAt(Level(level), source, assigned)) {
            k.present = int(std::count_if(k.lineOf.begin(), k.lineOf.end(), [](int i) { return i >= 0; }));
            if (k.present < minPresent)
                continue;
            QStringList captionsOf;
            QStringList typesOf;
            for (int i : k.lineOf) {
                if (i < 0)
                    continue;
                assigned.insert(i);
                captionsOf.append(source.inlineCaptions[i]);
                typesOf.append(source.types[i]);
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

// The kind's recogniser, the values a capture gives from its lines, and
// where in the records they stand.
void ReadValues(LineKind &kind, const QList<Line> &lines, const Records &records)
{
    kind.recogniser = RecogniserFor(ValuesOf(kind.lineOf, lines));
    kind.values = QStringList(records.start.size());
    double offsets = 0;
    for (qsizetype r = 0; r < records.start.size(); ++r) {
        if (kind.lineOf[r] < 0)
            continue;
        const QString value
            = lines[kind.lineOf[r]].value.mid(kind.inlineCaption.isEmpty() ? 0 : kind.inlineCaption.size() + 2);
        kind.values[r] = Recognised(kind.recogniser, ReplaceControlChars(value));
        offsets += kind.lineOf[r] - records.start[r];
    }
    kind.meanOffset = offsets / kind.present;
}
} // namespace

bool AllEqual(const QStringList &values)
{
    return std::all_of(values.begin(), values.end(), [&](const QString &v) { return v == values.front(); });
}

LineKinds FindLineKinds(const Pages &pages, const Records &records, const QSet<int> &taken)
{
    const int n = int(records.start.size());
    const int minPresent = std::max(2, int(std::ceil(0.2 * n)));
    LineKinds found;
    const QList<int> captionOf = FindCaptions(pages.lines, records, minPresent, found.captions);
    found.kinds = FindKinds(KindSource(pages, records, captionOf), taken, minPresent);
    for (LineKind &kind : found.kinds)
        ReadValues(kind, pages.lines, records);
    return found;
}
} // namespace harvexa::propose
