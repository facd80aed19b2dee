#include "workbench/proposer.h"

#include "workbench/propose/boundary.h"
#include "workbench/propose/explanation.h"
#include "workbench/propose/fields.h"
#include "workbench/propose/kinds.h"
#include "workbench/propose/lines.h"
#include "workbench/propose/nextpage.h"
#include "workbench/propose/records.h"

#include "capture/extraction.h"
#include "template/alternatives.h"

#include <QSet>

#include <algorithm>

namespace harvexa {

namespace {

using namespace propose;

// A proposal, and what its explanation is to say besides.
struct Proposed
{
    Proposal proposal;
    ProposalNotes notes;
};

Proposed Unfound(const QString &why)
{
    Proposed nothing;
    nothing.proposal.explanation = why;
    return nothing;
}

// The template of the fields found, with the next-page rule read from
// elements.
Proposal Assembled(const FoundFields &found, const std::vector<ElementInfo> &elements)
{
    Proposal proposal;
    TemplateState &state = proposal.state;
    for (const FoundField &field : found.fields)
        state.Fields.append(field.spec);
    state.FieldCount = int(state.Fields.size());
    if (!found.reveal.isEmpty())
        state.PhoneTogglePattern = ToggleListItem(found.reveal);
    int chosenElement = -1;
    state.NextPage = ProposeNextPage(elements, &chosenElement);
    for (const ElementInfo &element : elements) {
        if (element.index == chosenElement && chosenElement >= 0) {
            proposal.nextPageElement = chosenElement;
            proposal.nextPageText = ElementWords(element);
        }
    }
    return proposal;
}

// A field's caption: its name, or "Field" and its number; numbered on when
// an earlier field has it.
QString UniqueCaption(const QString &name, qsizetype field, QSet<QString> &used)
{
    QString caption = name.isEmpty() ? QStringLiteral("Field %1").arg(field) : name;
    for (int copy = 2; used.contains(caption.toLower()); ++copy)
        caption = QStringLiteral("%1 %2").arg(name.isEmpty() ? QStringLiteral("Field") : name).arg(copy);
    used.insert(caption.toLower());
    return caption;
}

// What the template gives on the page, by the capture's own extraction: its
// records, and for each field the records it finds a value in and the first
// value.
void Measure(Proposal &proposal, const FoundFields &found, const QString &pageText)
{
    ExtractionHost quiet;
    const std::vector<CapturedRecord> captured = ExtractRecords(pageText, proposal.state, quiet);
    proposal.records = int(captured.size());
    QSet<QString> usedCaptions;
    for (qsizetype f = 0; f < found.fields.size(); ++f) {
        ProposedField field;
        field.lineKey = found.fields[f].lineKey;
        field.caption = UniqueCaption(found.fields[f].name, f, usedCaptions);
        for (const CapturedRecord &record : captured) {
            const QString value = record.cells.value(f).join(u' ').trimmed();
            if (value.isEmpty())
                continue;
            if (field.found++ == 0)
                field.example = value;
        }
        proposal.fields.append(field);
    }
}

// What the template gives on the next page.
void CheckOnNextPage(Proposed &proposed, const QString &nextPageText)
{
    ExtractionHost quiet;
    const std::vector<CapturedRecord> next = ExtractRecords(nextPageText, proposed.proposal.state, quiet);
    proposed.proposal.nextPageRecords = int(next.size());
    if (proposed.notes.nextPage == ProposalNotes::NextPage::NotCut)
        return;
    proposed.notes.nextPage = ProposalNotes::NextPage::Checked;
    for (qsizetype f = 0; f < proposed.proposal.fields.size(); ++f) {
        proposed.notes.foundOnNextPage.append(int(std::count_if(next.begin(), next.end(), [&](const CapturedRecord &r) {
            return !r.cells.value(f).join(QString()).trimmed().isEmpty();
        })));
    }
}

// The stages, from the lines to the next page: a proposal whose explanation
// is still to be written, or an explanation alone.
Proposed ProposeFor(const Pages &pages, const std::vector<ElementInfo> &elements)
{
    const std::optional<Boundary> boundary = FindBoundary(pages);
    if (!boundary)
        return Unfound(NoStructureExplanation());
    const Records records = CutRecords(*boundary, pages);
    const std::optional<RecordLabel> cut = FindRecordLabel(*boundary, records, pages);
    const QString &recordKey = pages.lines[boundary->positions.front()].label;
    if (!cut && pages.texts.size() > 1) {
        // A next page laid out otherwise (a notice, another kind of page)
        // leaves no label for both: the page's own records come first.
        Proposed alone = ProposeFor(ReadPages(pages.texts.front(), QString()), elements);
        if (alone.proposal.found()) {
            alone.notes.nextPage = ProposalNotes::NextPage::NotCut;
            CheckOnNextPage(alone, pages.texts[1]);
        }
        return alone;
    }
    if (!cut)
        return Unfound(NoRecordLabelExplanation(recordKey));
    const FoundFields found = FindFields(pages, records, *cut, FindLineKinds(pages, records, cut->taken));
    Proposed proposed{Assembled(found, elements), {}};
    proposed.notes.spacing = Mean(OnPage(boundary->positions, pages.spans.front()));
    proposed.notes.leftOut = found.leftOut;
    proposed.notes.reveal = found.reveal;
    Measure(proposed.proposal, found, pages.texts.front());
    proposed.proposal.recordKey = recordKey;
    if (pages.texts.size() > 1)
        CheckOnNextPage(proposed, pages.texts[1]);
    return proposed;
}

} // namespace

Proposal ProposeTemplate(const QString &pageText, const std::vector<ElementInfo> &elements, const QString &nextPageText)
{
    Proposed proposed = ProposeFor(ReadPages(pageText, nextPageText), elements);
    if (proposed.proposal.found())
        proposed.proposal.explanation = Explanation(proposed.proposal, proposed.notes);
    return proposed.proposal;
}

} // namespace harvexa
