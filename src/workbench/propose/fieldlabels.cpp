#include "workbench/propose/fieldlabels.h"

#include <algorithm>

namespace harvexa::propose {

using namespace Qt::StringLiterals;

namespace {

// A lookahead that tells a kind's lines from the other lines of their label:
// the start all its values share (up to their first digit, when it holds a
// mark a word does not: "www.", "(", a link's markup), and what they hold or
// where they lead.
QStringList Lookaheads(const LineKind &kind, const QList<Line> &lines)
{
    QStringList looks;
    if (!kind.inlineCaption.isEmpty())
        return looks;
    const QStringList values = ValuesOf(kind.lineOf, lines);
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
    if (lines[FirstLine(kind.lineOf)].isLinkMarkup()) {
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
    } else if (textTypes.front() == u"web")
        looks.append(u"(?=: (?:https?://|www\\.))"_s);
    else if (textTypes.front() == u"phone")
        looks.append(u"(?=: \\D{0,20}[+(]?\\d[\\d ()./-]{6})"_s);
    return looks;
}

// Whether, in every record, the kind's line follows right after the lines of
// its group that come before it in the record.
bool OrdinalsAdjacent(const LineKind &kind, const QList<Line> &lines)
{
    if (kind.told)
        return false;
    for (int i : kind.lineOf) {
        if (i < 0)
            continue;
        const QString group = LevelKey(kind.level, lines[i]);
        for (int back = 1; back < kind.ordinal; ++back) {
            if (i - back < 0 || LevelKey(kind.level, lines[i - back]) != group)
                return false;
        }
    }
    return true;
}

} // namespace

QList<LabelForm> CandidateLabels(const LineKind &kind, const QList<Line> &lines, const QList<CaptionLine> &captions)
{
    const QStringList bases = GeneralLabels(LabelsOf(kind.lineOf, lines), false);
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
    const bool bare = lines[FirstLine(kind.lineOf)].idAndClass().isEmpty();
    QList<LabelForm> anchored; // after a caption line, which tells the line already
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
        const QString before
            = LiteralLabel(caption.label) + QStringLiteral(": ") + LiteralLabel(caption.value) + QStringLiteral("\\R");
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

} // namespace harvexa::propose
