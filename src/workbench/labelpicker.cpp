#include "workbench/labelpicker.h"

#include "base/regex.h"
#include "base/textclean.h"
#include "capture/extraction.h"
#include "capture/pagelines.h"
#include "template/alternatives.h"
#include "template/formulas.h"

#include <QRegularExpression>

#include <algorithm>
#include <optional>
#include <tuple>

namespace harvexa {

using namespace Qt::StringLiterals;

namespace {

// A selection in the browser and the page text differ in two ways: the text
// shows line breaks as "·", and a selection gives non-breaking spaces as blanks.
QString comparable(QString text)
{
    for (QChar &c : text) {
        if (c == u'\r' || c == u'\n')
            c = QChar(0x00B7);
        else if (c == QChar(0x00A0))
            c = u' ';
    }
    return text;
}

// The lines a picked value can stand on: every element's line but a link's
// markup, which shows no text of its own.
QList<PageLine> textLines(const QString &pageText)
{
    QList<PageLine> lines = ParsePageText(pageText).lines;
    lines.removeIf([](const PageLine &line) { return line.isLinkMarkup(); });
    return lines;
}

// The records a field's label is matched in: field 0's label cuts the page,
// and a new field 0 cuts it with its own label.
QStringList recordsFor(const QString &pageText, const TemplateState &state, int field, const QString &label)
{
    const QString cut = field == 0 ? label : (state.Fields.isEmpty() ? QString() : state.Fields.front().Label);
    if (cut.isEmpty())
        return {};
    return SplitRecords(pageText, cut);
}

// What `pattern` finds in `record`, or nothing.
std::optional<QString> found(const Regex &pattern, const QString &record)
{
    RegexMatch m;
    if (!pattern.match(record, 0, m))
        return std::nullopt;
    return m.captured(m.lastGroup());
}

qsizetype commonPrefix(const QString &a, const QString &b)
{
    const qsizetype n = std::min(a.size(), b.size());
    qsizetype i = 0;
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

qsizetype commonSuffix(const QString &a, const QString &b, qsizetype keep)
{
    // Never into the first `keep` units of either.
    const qsizetype n = std::min(a.size(), b.size()) - keep;
    qsizetype i = 0;
    while (i < n && a[a.size() - 1 - i] == b[b.size() - 1 - i])
        ++i;
    return i;
}

// The heads that stand where `head` stands in other records: alike heads
// whose numbers differ ("DIVrec7name", "DIVrec12name").
QString numbersAsWildcards(const QString &head, const QList<PageLine> &lines, const QString &wildcard)
{
    static const QRegularExpression digits(u"\\d+"_s);
    QString shape = head;
    shape.replace(digits, u"#"_s);
    QList<QStringList> runsOfAlike; // the digit runs of each alike head
    for (const PageLine &line : lines) {
        QString other = line.label;
        if (other.replace(digits, u"#"_s) != shape)
            continue;
        QStringList runs;
        for (const QRegularExpressionMatch &m : digits.globalMatch(line.label))
            runs << m.captured();
        runsOfAlike << runs;
    }
    QStringList runs;
    for (const QRegularExpressionMatch &m : digits.globalMatch(head))
        runs << m.captured();
    if (runs.isEmpty())
        return {};
    QString label;
    const QStringList between = shape.split(u'#');
    bool differs = false;
    for (qsizetype i = 0; i < between.size(); ++i) {
        label += LiteralLabelText(between[i]);
        if (i >= runs.size())
            continue;
        const bool same = std::all_of(runsOfAlike.cbegin(), runsOfAlike.cend(),
                                      [&](const QStringList &r) { return r.value(i) == runs[i]; });
        differs = differs || !same;
        label += same ? runs[i] : wildcard;
    }
    return differs ? label : QString();
}

// The head that the other records' most alike heads share at both ends, with
// a wildcard for the middle ("TRrowodd", "TRroweven": "TRrow*").
QString endsInCommon(const QString &head, const QStringList &records, const QList<PageLine> &lines,
                     const QString &wildcard)
{
    QString prefix = head;
    QString suffix = head;
    bool differs = false;
    for (const QString &record : records) {
        if (record.contains(head + u": "_s))
            continue;
        const PageLine *best = nullptr;
        qsizetype bestScore = 0;
        for (const PageLine &line : lines) {
            if (!record.contains(line.text()))
                continue;
            const qsizetype p = commonPrefix(head, line.label);
            const qsizetype score = p + commonSuffix(head, line.label, p);
            if (p > 0 && score > bestScore) {
                best = &line;
                bestScore = score;
            }
        }
        if (!best)
            continue;
        differs = true;
        prefix.truncate(commonPrefix(prefix, best->label));
        suffix = suffix.right(commonSuffix(suffix, best->label, 0));
    }
    if (!differs || prefix.isEmpty() || prefix.size() + suffix.size() >= head.size())
        return {};
    return LiteralLabelText(prefix) + wildcard + LiteralLabelText(suffix);
}

// What a picked text is, as the recognisers know values: an e-mail address,
// a web address or a phone number, up to the blanks, brackets and sentence
// marks a selection takes along ("info@bluecafe.test (" dragged a little
// far). Other for anything else.
enum class ValueKind { Other, Email, WebAddress, Phone };

ValueKind kindOf(const QString &picked)
{
    static const QRegularExpression edges(uR"(^[\s"'<>()\[\]{}.,;:!?]+|[\s"'<>()\[\]{}.,;:!?]+$)"_s);
    const QString core = QString(picked).remove(edges);
    if (core.isEmpty())
        return ValueKind::Other;
    bool found = false;
    if (ExtractEmail(core, &found) == core && found)
        return ValueKind::Email;
    // The recogniser starts an address at "http://" or "www": "https://www.x.test/" gives "www.x.test/".
    const QString web = ExtractWebAddress(core, &found);
    const qsizetype scheme = core.indexOf(u"://"_s);
    if (found && (web == core || (scheme > 0 && core.mid(scheme + 3) == web)))
        return ValueKind::WebAddress;
    if (ExtractPhone(core, &found).trimmed() == core && found)
        return ValueKind::Phone;
    return ValueKind::Other;
}

struct Candidate
{
    QString label;
    int generality; // 0 for the head as it is; more for wildcards
};

// The lines the value may stand on, those whose value it is first, then the
// shortest, which are the innermost elements. A value shown once stands on a
// handful of lines: the element and its small containers.
std::vector<const PageLine *> holdingLines(const QList<PageLine> &lines, const QString &wanted)
{
    constexpr std::size_t LinesTried = 8;
    const auto rank = [&wanted](const PageLine &l) {
        const QString value = comparable(l.value);
        return std::pair(value != wanted, value.size());
    };
    std::vector<const PageLine *> holding;
    for (const PageLine &l : lines) {
        if (comparable(l.value).contains(wanted))
            holding.push_back(&l);
    }
    std::stable_sort(holding.begin(), holding.end(),
                     [&rank](const PageLine *a, const PageLine *b) { return rank(*a) < rank(*b); });
    if (holding.size() > LinesTried)
        holding.resize(LinesTried);
    return holding;
}

// The record that holds the line, or the line alone when none does.
QString recordHolding(const PageLine &line, const QStringList &records)
{
    const QString text = line.text();
    for (const QString &record : records) {
        if (record.contains(text))
            return record;
    }
    return text;
}

// The labels that may find the value on the line: its head as it is, with
// its numbers or the part that differs from record to record as a wildcard;
// each also with the words before the value, when they end as a label does
// ("Phone: ").
std::vector<Candidate> candidatesFor(const PageLine &line, const QStringList &records, const QList<PageLine> &lines,
                                     int field, const QString &wanted)
{
    // Field 0's label also cuts the page as a plain regular expression, in
    // which "*" is no wildcard.
    const QString wildcard = field == 0 ? u".+?"_s : u"*"_s;
    const QString numberWildcard = field == 0 ? u"\\d+"_s : u"*"_s;
    std::vector<Candidate> heads{{LiteralLabelText(line.label), 0}};
    if (const QString numbered = numbersAsWildcards(line.label, lines, numberWildcard); !numbered.isEmpty())
        heads.push_back({numbered, 1});
    if (const QString ends = endsInCommon(line.label, records, lines, wildcard); !ends.isEmpty())
        heads.push_back({ends, 2});

    const QString lineValue = comparable(line.value);
    const QString before = lineValue.left(lineValue.indexOf(wanted));
    std::vector<Candidate> candidates;
    for (const Candidate &head : heads) {
        candidates.push_back(head);
        if (before.size() > 2 && before.endsWith(u": "_s))
            candidates.push_back({head.label + u": "_s + LiteralLabelText(before.chopped(2)), head.generality});
    }
    return candidates;
}

// The field with the label found: the field's own settings (a new field's
// without a formula), and the recogniser of what the picked text is, which
// cuts it out of a longer line.
FieldSpec pickedField(const LabelProposal &best, const TemplateState &state, int field, const QString &wanted)
{
    FieldSpec spec = field < state.Fields.size() ? state.Fields[field] : FieldSpec{};
    spec.Label = best.field.Label;
    if (field >= state.Fields.size())
        spec.Formula.clear();
    spec.Emails = spec.HTTPs = spec.Phones = false;
    if (comparable(ReplaceControlChars(best.value)).trimmed() == wanted)
        return spec;
    switch (kindOf(wanted)) {
    case ValueKind::Email:
        spec.Emails = true;
        break;
    case ValueKind::WebAddress:
        spec.HTTPs = true;
        break;
    case ValueKind::Phone:
        spec.Phones = true;
        break;
    case ValueKind::Other:
        break;
    }
    return spec;
}

} // namespace

QString LiteralLabelText(const QString &text)
{
    static const QString special = u"\\^$.|?+()[]{}"_s;
    QString out;
    out.reserve(text.size() + 4);
    for (const QChar c : text) {
        if (c == u'*')
            out += u"\\x2A"_s;
        else {
            if (special.contains(c))
                out += u'\\';
            out += c;
        }
    }
    return out;
}

LabelHits CountLabelHits(const QString &pageText, const TemplateState &state, int field, const QString &label)
{
    LabelHits result;
    try {
        const QStringList records = recordsFor(pageText, state, field, label);
        result.records = int(records.size());
        const Regex pattern(LabelToPattern(label));
        for (const QString &record : records) {
            if (found(pattern, record))
                ++result.hits;
        }
    } catch (const RegexError &e) {
        result.error = e.message();
        result.hits = 0;
    }
    return result;
}

LabelProposal ProposeLabel(const QString &pageText, const TemplateState &state, int field, const QString &picked)
{
    const QString wanted = comparable(picked).trimmed();
    if (wanted.isEmpty())
        return {};
    const QList<PageLine> lines = textLines(pageText);
    const std::vector<const PageLine *> holding = holdingLines(lines, wanted);

    LabelProposal best;
    // The most records; then the picked value itself rather than a line
    // holding it; then the fewest wildcards; then the innermost line.
    std::tuple<int, bool, int, int> bestScore;
    for (std::size_t at = 0; at < holding.size(); ++at) {
        const PageLine &line = *holding[at];
        QStringList records;
        try {
            records = recordsFor(pageText, state, field, line.label);
        } catch (const RegexError &) {
            // Field 0's label does not cut the page: the line is all there is to check against.
        }
        // Field 0's label finds its value on the line, which opens the record it cuts.
        const QString pickedRecord = field == 0 ? line.text() : recordHolding(line, records);
        for (const Candidate &candidate : candidatesFor(line, records, lines, field, wanted)) {
            std::optional<QString> value;
            try {
                value = found(Regex(LabelToPattern(candidate.label)), pickedRecord);
            } catch (const RegexError &) {
                continue;
            }
            // A label that finds another value where this one was picked is no answer.
            if (!value || !comparable(*value).contains(wanted))
                continue;
            const LabelHits hits = CountLabelHits(pageText, state, field, candidate.label);
            const auto score
                = std::tuple(hits.hits, comparable(*value).trimmed() == wanted, -candidate.generality, -int(at));
            if (best.ok() && score <= bestScore)
                continue;
            best.field.Label = candidate.label;
            best.value = *value;
            best.hits = hits;
            bestScore = score;
        }
    }
    if (best.ok())
        best.field = pickedField(best, state, field, wanted);
    return best;
}

NextPageRule NextPageRuleForLink(const PickedLink &link, const NextPageRule &rule)
{
    NextPageRule proposed = rule;
    const QString text = link.text.trimmed();
    if (!text.isEmpty()) {
        proposed.Type = u"nextpagebytext"_s;
        proposed.Pattern = NextPageAlternativeItem(text);
    } else if (!link.title.isEmpty()) {
        proposed.Type = u"nextpagebytitle"_s;
        proposed.Pattern = NextPageAlternativeItem(link.title);
    } else if (!link.imageName.isEmpty()) {
        proposed.Type = u"nextpagebyimage"_s;
        proposed.Pattern = NextPageAlternativeItem(link.imageName);
    } else {
        return {};
    }
    const QString tag = link.tagName.toUpper();
    if (tag != u"A"_s && tag != proposed.TagName && tag != proposed.LinkType)
        proposed.TagName = tag;
    return proposed;
}

} // namespace harvexa
