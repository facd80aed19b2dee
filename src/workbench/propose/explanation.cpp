/*
 * Builds the text the proposal shows the user, one sentence to a line, joined by newlines.
 * Explanation adds its lines in a fixed order: the record count with the opening line and its
 * rounded spacing, one line per field, the line kinds left out, the next-page check, the reveal
 * links and the next-page rule. The two other functions give the text when there is no proposal at
 * all: no line label recurs, or no label cuts the page at the recurring lines.
 */
#include "workbench/propose/explanation.h"

#include <cmath>

namespace harvexa::propose {

using namespace Qt::StringLiterals;

namespace {

// Reads proposal.fields[f] together with proposal.state.Fields[f], so both lists must hold the
// same fields in the same order; f is also the field number shown.
QString FieldLine(const Proposal &proposal, qsizetype f)
{
    const ProposedField &field = proposal.fields[f];
    const FieldSpec &spec = proposal.state.Fields[f];
    // Only one flag is named, the first set in the order Emails, HTTPs, Phones.
    const QString flag = spec.Emails   ? QStringLiteral(", Emails")
                         : spec.HTTPs  ? QStringLiteral(", HTTPs")
                         : spec.Phones ? QStringLiteral(", Phones")
                                       : QString();
    // The formula is shown only where it differs from a default FieldSpec's.
    const QString formula
        = spec.Formula == FieldSpec().Formula ? QString() : QStringLiteral(", formula %1").arg(spec.Formula);
    // The example is cut to its first 60 characters.
    return QStringLiteral("Field %1 \"%2\": label %3%4%5, in %6 of %7 records, e.g. \"%8\"")
        .arg(QString::number(f), field.caption, spec.Label, flag, formula, QString::number(field.found),
             QString::number(proposal.records), field.example.left(60));
}

QString NextPageCheckLine(const Proposal &proposal, const ProposalNotes &notes)
{
    switch (notes.nextPage) {
    case ProposalNotes::NextPage::Checked: {
        // With no records on the next page, the per-field counts would say nothing, so only the
        // two possible reasons are given.
        if (proposal.nextPageRecords == 0)
            return QStringLiteral("Checked on the next page: it gives no records with these labels; it holds none, "
                                  "or lays its records out otherwise.");
        QStringList found;
        // foundOnNextPage.value(f) gives 0 for a field past the end of that list.
        for (qsizetype f = 0; f < proposal.fields.size(); ++f)
            found.append(QStringLiteral("%1 in %2")
                             .arg(proposal.fields[f].caption, QString::number(notes.foundOnNextPage.value(f))));
        return QStringLiteral("Checked on the next page: %1 records (%2).")
            .arg(QString::number(proposal.nextPageRecords), found.join(u", "_s));
    }
    case ProposalNotes::NextPage::NotCut:
        return QStringLiteral("Not checked on the next page: no record label cuts it as it cuts this page; with "
                              "these labels it gives %1 records.")
            .arg(proposal.nextPageRecords);
    case ProposalNotes::NextPage::NotRead:
        break;
    }
    // NotRead breaks out of the switch and ends here, as does any value no case returns for.
    return QStringLiteral("Not checked on another result page (no next page was read): the labels fit this page, "
                          "and may not fit the records of the others.");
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
    // Any type not named above, such as a rule that matches markup, is described as "its markup".
    return QStringLiteral("its markup");
}

QString NextPageRuleLine(const Proposal &proposal)
{
    const NextPageRule &rule = proposal.state.NextPage;
    if (rule.Pattern.isEmpty())
        return QStringLiteral("Next page: nothing reads like \"next\"; the template turns no pages.");
    // A link is tag "A"; any other tag is shown lower-cased, so "BUTTON" gives "the button".
    return QStringLiteral("Next page: the %1 \"%2\", found by %3 (%4).")
        .arg(rule.TagName == u"A" ? QStringLiteral("link") : rule.TagName.toLower(), proposal.nextPageText,
             TypeWords(rule.Type), rule.Pattern);
}

} // namespace

QString Explanation(const Proposal &proposal, const ProposalNotes &notes)
{
    QStringList say;
    say.append(
        QStringLiteral("%1 records, each opening with the line \"%2\" (about every %3 lines).")
            .arg(QString::number(proposal.records), proposal.recordKey, QString::number(std::lround(notes.spacing))));
    for (qsizetype f = 0; f < proposal.fields.size(); ++f)
        say.append(FieldLine(proposal, f));
    if (!notes.leftOut.isEmpty())
        say.append(QStringLiteral("Left out: the lines \"%1\", which no label finds without taking other lines "
                                  "in some records.")
                       .arg(notes.leftOut.join(u"\", \""_s)));
    say.append(NextPageCheckLine(proposal, notes));
    if (!notes.reveal.isEmpty())
        say.append(QStringLiteral("Phone numbers: shown by clicking the links \"%1\" first.").arg(notes.reveal));
    say.append(NextPageRuleLine(proposal));
    return say.join(u'\n');
}

QString NoStructureExplanation()
{
    return QStringLiteral("No repeating structure: no line label of the page text recurs, so there are no records "
                          "to propose fields for.");
}

QString NoRecordLabelExplanation(const QString &lineKey)
{
    return QStringLiteral("No record label found: the lines \"%1\" repeat, but no label cuts the page at them alone.")
        .arg(lineKey);
}

} // namespace harvexa::propose
