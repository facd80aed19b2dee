/*
 * Turns the labels of a kind's lines into candidate label forms and picks the first that reads
 * exactly that kind's values. GeneralLabels reduces the lines to shapes with digit runs marked and
 * finds the start and end that all shapes share. From these it offers a literal or digit-run form,
 * or a wildcard form, and then a spelt alternation, in that order; record labels also get a copy
 * anchored before ": ". CheckLabel runs one form over each record's text and compares what it
 * captures with the kind's line in that record. BestLabel takes the first form that is wrong in no
 * record.
 */
#include "workbench/propose/labels.h"

#include "workbench/labelpicker.h"

#include "template/formulas.h"
#include "base/regex.h"

#include <algorithm>

namespace harvexa::propose {

using namespace Qt::StringLiterals;

namespace {

// How far the shapes of some labels (their digit runs marked) agree at their
// start and end, in whole words and never into the tag (`tag` characters).
struct SharedEnds
{
    qsizetype prefix = 0;
    qsizetype suffix = 0;
};

// Example: "cell-left" and "cell-right" share the prefix "cell-" and, character by character, the
// suffix "t". The suffix loop then drops that "t" because it sits inside a word in both shapes,
// leaving a suffix of 0.
SharedEnds SharedEndsOf(const QStringList &shapes, qsizetype tag)
{
    const QString &one = shapes.front();
    qsizetype shortest = one.size();
    for (const QString &s : shapes)
        shortest = std::min(shortest, s.size());
    qsizetype prefix = 0;
    while (prefix < shortest && std::all_of(shapes.begin(), shapes.end(), [&](const QString &s) {
               return s.at(prefix) == one.at(prefix);
           }))
        ++prefix;
    qsizetype suffix = 0;
    // Bounding by shortest minus prefix keeps the two ends from overlapping in the shortest shape.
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
    // The prefix never shrinks below the tag, and a boundary is only checked where that shape
    // still has a middle after it.
    while (prefix > tag && std::any_of(shapes.begin(), shapes.end(), [&](const QString &s) {
               return prefix < s.size() - suffix && inWord(s.at(prefix - 1), s.at(prefix));
           }))
        --prefix;
    return {prefix, suffix};
}

// A field label's wildcard between the shared start and end, when every
// shape gives it something to stand for. "*" stands for one character at
// least: a record whose label is the shortest gives the wildcard a character
// of the common start, and a digit run at either side of it goes into the
// wildcard.
std::optional<QString> FieldWildcard(const QStringList &shapes, QString start, QString end, bool anyEmpty,
                                     qsizetype tag)
{
    // A shape that equals start plus end has no middle, so the start gives up its last character
    // for "*" to stand for; the tag itself is never chopped.
    if (anyEmpty && start.size() > tag)
        start.chop(1);
    while (start.size() > tag && start.back() == QChar(DigitRun))
        start.chop(1);
    while (!end.isEmpty() && end.front() == QChar(DigitRun))
        end.remove(0, 1);
    // Once the bordering digit runs have moved into the wildcard, a shape no longer than start
    // plus end would leave "*" nothing to match, so no wildcard form is given.
    const bool filled = std::all_of(shapes.begin(), shapes.end(),
                                    [&](const QString &s) { return s.size() > start.size() + end.size(); });
    if (!filled)
        return std::nullopt;
    return WithDigitRuns(start, u"*") + u'*' + WithDigitRuns(end, u"*");
}

// The parts that differ spelt out between the shared start and end: words
// that recur on other pages too ("odd" and "even").
QString SpeltAlternatives(const QString &start, const QStringList &middles, const QString &end, bool anyEmpty)
{
    QStringList spelt;
    for (const QString &m : middles) {
        // Middles are deduplicated after their digit runs become \d+, so middles that differ only
        // in their digits give one alternative.
        if (!m.isEmpty() && !spelt.contains(WithDigitRuns(m, u"\\d+")))
            spelt.append(WithDigitRuns(m, u"\\d+"));
    }
    // An empty middle makes the whole group optional through the trailing "?".
    return WithDigitRuns(start, u"\\d+") + QStringLiteral("(?:") + spelt.join(u'|') + u')'
           + (anyEmpty ? QStringLiteral("?") : QString()) + WithDigitRuns(end, u"\\d+");
}

} // namespace

QString LiteralLabel(QStringView text)
{
    return LiteralLabelText(text.toString());
}

QString WithDigitRuns(const QString &label, QStringView digits)
{
    QString out = LiteralLabel(label);
    out.replace(QChar(DigitRun), digits.toString());
    return out;
}

QString AtLabelEnd(const QString &label)
{
    // The lookahead requires ": " after the label without taking it into the match.
    return label + QStringLiteral("(?=: )");
}

QString AtLineStart(const QString &label)
{
    return QStringLiteral("(?m)^") + label;
}

QStringList GeneralLabels(const QList<PageLine> &lines, bool recordLabel)
{
    QStringList forms;
    const auto add = [&](const QString &label) {
        if (!forms.contains(label))
            forms.append(label);
        if (recordLabel && !forms.contains(AtLabelEnd(label)))
            forms.append(AtLabelEnd(label));
    };
    if (lines.isEmpty())
        return forms;
    if (lines.size() == 1) {
        add(LiteralLabel(lines.front().label));
        return forms;
    }
    QStringList shapes;
    for (const PageLine &line : lines) {
        if (const QString shape = DigitKey(line); !shapes.contains(shape))
            shapes.append(shape);
    }
    // In a record label digit runs become \d+; a field label first tries the "*" form and then the
    // \d+ form.
    const QString digits = recordLabel ? QStringLiteral("\\d+") : QStringLiteral("*");
    if (shapes.size() == 1) {
        add(WithDigitRuns(shapes.front(), digits));
        if (!recordLabel)
            add(WithDigitRuns(shapes.front(), u"\\d+"));
        return forms;
    }
    const qsizetype tag = lines.front().tag().size();
    const auto [prefix, suffix] = SharedEndsOf(shapes, tag);
    // Shapes that differ within their tag characters have no usable shared start, so no form is
    // given.
    if (prefix < tag)
        return forms;
    QStringList middles;
    for (const QString &s : shapes)
        middles.append(s.mid(prefix, s.size() - prefix - suffix));
    const bool anyEmpty = std::any_of(middles.begin(), middles.end(), [](const QString &m) { return m.isEmpty(); });
    const QString start = shapes.front().left(prefix);
    const QString end = shapes.front().right(suffix);
    if (recordLabel) {
        // With an empty middle the gap may be empty; the class excludes ':' and line breaks so the
        // gap stays inside one label.
        const QString any = anyEmpty ? QStringLiteral("[^:\\r\\n]{0,}") : QStringLiteral("[^:\\r\\n]+");
        forms.append(AtLabelEnd(WithDigitRuns(start, digits) + any + WithDigitRuns(end, digits)));
    } else if (const std::optional<QString> wildcard = FieldWildcard(shapes, start, end, anyEmpty, tag)) {
        forms.append(*wildcard);
    }
    add(SpeltAlternatives(start, middles, end, anyEmpty));
    return forms;
}

LabelCheck CheckLabel(const LabelForm &form, const QList<int> &lineOf, const QList<Line> &lines,
                      const QStringList &recordTexts)
{
    LabelCheck check;
    // An invalid pattern throws RegexError; the catch counts every record wrong, so the form is
    // never picked.
    try {
        const Regex pattern(LabelToPattern(form.label));
        for (qsizetype r = 0; r < recordTexts.size(); ++r) {
            RegexMatch m;
            const bool matched = pattern.match(recordTexts[r], 0, m);
            const int line = lineOf[r];
            // The last captured group is the value and must equal the line's value after its first
            // form.skip characters. A match where the record has no line, or no match where it has
            // one, counts as wrong; a record with neither counts nothing.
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

std::optional<LabelForm> BestLabel(const QList<LabelForm> &forms, const QList<int> &lineOf, const QList<Line> &lines,
                                   const QStringList &recordTexts)
{
    // Forms are tried in the order given, so the earliest acceptable form wins even when a later
    // one also scores.
    for (const LabelForm &form : forms) {
        const LabelCheck check = CheckLabel(form, lineOf, lines, recordTexts);
        if (check.wrong == 0 && check.right > 0)
            return form;
    }
    return std::nullopt;
}

} // namespace harvexa::propose
