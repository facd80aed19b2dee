#include "workbench/propose/fields.h"

#include "workbench/propose/cleaning.h"
#include "workbench/propose/fieldlabels.h"
#include "workbench/propose/fieldnames.h"
#include "workbench/propose/labels.h"

#include "base/textclean.h"
#include "base/regex.h"

#include <algorithm>
#include <optional>
#include <tuple>

namespace harvexa::propose {

namespace {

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

// A link with the same text in most records that reads like "Show number"
// hides the phone number until clicked: its text, or empty.
QString RevealText(const std::vector<LineKind> &kinds, const QList<Line> &lines, int n)
{
    for (const LineKind &kind : kinds) {
        const QStringList values = ValuesOf(kind.lineOf, lines);
        if (lines[FirstLine(kind.lineOf)].kind == PageLine::Kind::LinkText && kind.present * 2 > n && AllEqual(values)
            && ReadsLikeReveal(values.front()))
            return values.front();
    }
    return QString();
}

// Whether a kind may become a field: not a block's container, not the same
// text in every record (a "Details" link, an advertisement), not a link's
// markup unless it leads to an address or a number.
bool MayBeField(const LineKind &kind, const Pages &pages, int n)
{
    const Line &line = pages.lines[FirstLine(kind.lineOf)];
    const QStringList values = ValuesOf(kind.lineOf, pages.lines);
    const auto containers = std::count_if(kind.lineOf.begin(), kind.lineOf.end(),
                                          [&](int i) { return i >= 0 && pages.facts[i].container; });
    QStringList given;
    for (const QString &v : kind.values) {
        if (!v.isEmpty())
            given.append(v);
    }
    // A recognised value the same in every record may be the records' own
    // (one switchboard); one that only some records have is an
    // advertisement's.
    const bool constant = n >= 3 && (AllEqual(values) || (given.size() > 1 && AllEqual(given)))
                          && (kind.recogniser == Recogniser::None || kind.present < n);
    // A text in every record under a label of its own, and no caption or
    // link, is a value the records share.
    const bool shared = kind.present == n && !line.idAndClass().isEmpty() && !line.isLink()
                        && !values.front().trimmed().endsWith(u':');
    if (containers * 2 > kind.present || (constant && !shared))
        return false;
    return !line.isLinkMarkup() || kind.recogniser == Recogniser::Emails || kind.recogniser == Recogniser::HTTPs
           || (kind.recogniser == Recogniser::Phones && kind.type == u"link:tel");
}

// Which kinds may become fields. Once the capture clicked the reveal links,
// the lines that read like them hold the phone numbers.
std::vector<bool> MayBeFields(std::vector<LineKind> &kinds, const Pages &pages, int n, const QString &reveal)
{
    std::vector<bool> keep(kinds.size(), true);
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        LineKind &kind = kinds[k];
        const QStringList values = ValuesOf(kind.lineOf, pages.lines);
        if (!reveal.isEmpty() && !pages.lines[FirstLine(kind.lineOf)].isLinkMarkup()
            && values.count(reveal) * 2 >= values.size())
            kind.recogniser = Recogniser::Phones;
        else
            keep[k] = MayBeField(kind, pages, n);
    }
    return keep;
}

// Of two kinds with the same values (a link's text and its target, the line
// around it), the one whose label says more stays: a link's markup last,
// then one without id and class, then a link's text.
auto Rank(const LineKind &kind, const QList<Line> &lines)
{
    const Line &line = lines[FirstLine(kind.lineOf)];
    return std::tuple{!line.isLinkMarkup(), !line.idAndClass().isEmpty(), !line.isLink(), line.idAndClass().size(),
                      kind.present};
}

bool SameValues(const LineKind &a, const LineKind &b)
{
    int common = 0;
    for (qsizetype r = 0; r < a.values.size(); ++r) {
        if (a.values[r].isEmpty() || b.values[r].isEmpty())
            continue;
        if (!SameValue(a.recogniser == b.recogniser ? a.recogniser : Recogniser::None, a.values[r], b.values[r]))
            return false;
        ++common;
    }
    // Two kinds of one recogniser that are never in one record are one kind
    // of value that stands in two places.
    return common > 0 || (a.recogniser != Recogniser::None && a.recogniser == b.recogniser);
}

// The kinds left out of keep for another's values (field 0's, or a kind
// that ranks above them), per kind that stays: they stand in for it, ranked,
// where no label finds its lines alone.
std::vector<std::vector<std::size_t>> Twins(const std::vector<LineKind> &kinds, std::vector<bool> &keep,
                                            const LineKind &fieldZero, const QList<Line> &lines)
{
    std::vector<std::vector<std::size_t>> twins(kinds.size());
    for (std::size_t a = 0; a < kinds.size(); ++a) {
        if (!keep[a])
            continue;
        if (SameValues(kinds[a], fieldZero)) {
            keep[a] = false;
            continue;
        }
        for (std::size_t b = a + 1; b < kinds.size(); ++b) {
            if (!keep[b] || !SameValues(kinds[a], kinds[b]))
                continue;
            const bool over = Rank(kinds[b], lines) > Rank(kinds[a], lines);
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
    for (std::vector<std::size_t> &list : twins) {
        std::stable_sort(list.begin(), list.end(),
                         [&](std::size_t x, std::size_t y) { return Rank(kinds[x], lines) > Rank(kinds[y], lines); });
    }
    return twins;
}

// Field 0's values, to tell the kinds that give them again.
LineKind FieldZeroValues(const RecordLabel &cut, const QList<Line> &lines)
{
    LineKind zero;
    zero.lineOf = cut.valueLines;
    for (int line : cut.valueLines)
        zero.values.append(lines[line].value);
    return zero;
}

// A kind's field: the kind whose label was found (the one chosen or a twin),
// the label, and the formula that cuts its values clean in place of its
// recogniser.
struct LabelledKind
{
    std::size_t kind = 0;
    QString label;
    QString formula;
    Recogniser recogniser = Recogniser::None;
};

std::optional<LabelledKind> Labelled(std::size_t chosen, const std::vector<std::size_t> &twins, const LineKinds &found,
                                     const QList<Line> &lines, const QStringList &recordTexts)
{
    const auto labelOf = [&](std::size_t k) {
        return BestLabel(CandidateLabels(found.kinds[k], lines, found.captions), found.kinds[k].lineOf, lines,
                         recordTexts);
    };
    std::size_t k = chosen;
    std::optional<LabelForm> form = labelOf(k);
    for (std::size_t twin : twins) {
        if (form)
            break;
        k = twin;
        form = labelOf(k);
    }
    if (!form)
        return std::nullopt;
    const LineKind &kind = found.kinds[k];
    LabelledKind field{k, form->label, QString(), kind.recogniser};
    QStringList raw;
    for (int line : kind.lineOf) {
        if (line >= 0)
            raw.append(ReplaceControlChars(lines[line].value.mid(form->skip)));
    }
    // A phone number's link gives the number alone.
    if (kind.type != u"link:tel") {
        if (const std::optional<QString> formula = CleaningFormula(kind.recogniser, raw)) {
            field.formula = *formula;
            field.recogniser = Recogniser::None;
        }
    }
    return field;
}

FieldSpec SpecWith(const QString &label, Recogniser recogniser)
{
    FieldSpec spec;
    spec.Label = label;
    spec.Emails = recogniser == Recogniser::Emails;
    spec.HTTPs = recogniser == Recogniser::HTTPs;
    spec.Phones = recogniser == Recogniser::Phones;
    return spec;
}

FoundField FieldZero(const RecordLabel &cut, const Pages &pages, const Records &records)
{
    const QString column = ColumnCaption(cut.valueLines, pages.lines, records);
    const QString name = !column.isEmpty() ? column : CaptionFromLabels(LabelsOf(cut.valueLines, pages.lines));
    FoundField field;
    field.spec.Label = cut.label;
    field.name = name.isEmpty() ? QStringLiteral("name") : name;
    field.lineKey = pages.lines[cut.valueLines.front()].label;
    return field;
}

// A phone number or an address that stands in no line of its own (a list
// item's text, beside its name) is taken from the line that opens the
// record, by that line's label, through the recogniser.
std::optional<FoundField> OpenerField(Recogniser recogniser, const Pages &pages, const Records &records,
                                      const QStringList &recordTexts)
{
    const QList<int> &openers = records.start;
    if (!FindsInHalf(recogniser, ValuesOf(openers, pages.lines)))
        return std::nullopt;
    const QList<PageLine> labels = LabelsOf(openers, pages.lines);
    QList<LabelForm> forms;
    for (const QString &label : GeneralLabels(labels, false) + GeneralLabels(labels, true))
        forms.append({label, 0});
    const QList<LabelForm> plain = forms;
    for (const LabelForm &form : plain)
        forms.append({AtLineStart(form.label), 0});
    const std::optional<LabelForm> form = BestLabel(forms, openers, pages.lines, recordTexts);
    if (!form)
        return std::nullopt;
    FoundField field{SpecWith(form->label, recogniser), RecogniserCaption(recogniser),
                     pages.lines[openers.front()].label};
    QStringList raw;
    for (int line : openers)
        raw.append(ReplaceControlChars(pages.lines[line].value));
    if (const std::optional<QString> formula = CleaningFormula(recogniser, raw)) {
        field.spec.Formula = *formula;
        field.spec.Phones = false;
    }
    return field;
}

} // namespace

FoundFields FindFields(const Pages &pages, const Records &records, const RecordLabel &cut, LineKinds found)
{
    std::vector<LineKind> &kinds = found.kinds;
    const int n = int(records.start.size());
    FoundFields out;
    out.reveal = RevealText(kinds, pages.lines, n);
    std::vector<bool> keep = MayBeFields(kinds, pages, n, out.reveal);
    const auto twins = Twins(kinds, keep, FieldZeroValues(cut, pages.lines), pages.lines);
    std::vector<LabelledKind> labelled;
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        if (!keep[k])
            continue;
        if (const std::optional<LabelledKind> field = Labelled(k, twins[k], found, pages.lines, cut.texts))
            labelled.push_back(*field);
        else
            out.leftOut.append(pages.lines[FirstLine(kinds[k].lineOf)].label);
    }
    std::stable_sort(labelled.begin(), labelled.end(), [&](const LabelledKind &a, const LabelledKind &b) {
        return kinds[a.kind].meanOffset < kinds[b.kind].meanOffset;
    });

    out.fields.append(FieldZero(cut, pages, records));
    // What each field's values are, whether a flag or a formula cuts them out.
    QList<Recogniser> holds{Recogniser::None};
    for (const LabelledKind &field : labelled) {
        const LineKind &kind = kinds[field.kind];
        FieldSpec spec = SpecWith(field.label, field.recogniser);
        if (!field.formula.isEmpty())
            spec.Formula = field.formula;
        holds.append(field.formula.isEmpty() || field.formula == TrimFormula ? field.recogniser : Recogniser::Phones);
        const QString name = KindName(kind, field.recogniser, holds.back(), pages.lines, records, found.captions);
        out.fields.append({spec, name, pages.lines[FirstLine(kind.lineOf)].label});
    }
    for (const Recogniser recogniser : {Recogniser::Emails, Recogniser::HTTPs, Recogniser::Phones}) {
        if (holds.contains(recogniser))
            continue;
        if (const std::optional<FoundField> field = OpenerField(recogniser, pages, records, cut.texts)) {
            out.fields.append(*field);
            holds.append(recogniser);
        }
    }
    return out;
}

} // namespace harvexa::propose
