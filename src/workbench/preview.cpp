/*
 * Builds the check preview of one page: the next-page element, the reveal links, each record's
 * fields with a reason and sentence for any that came out empty or odd, duplicates, and the
 * left-out texts placed in their records. PreviewPage runs extraction through a PreviewHost, which
 * snapshots the field outcomes and failure cause at each record trace. previewRecords then pairs
 * those snapshots with the captured records by position. The left-out texts are placed only after
 * that, because recordSpans reads the host's records. PreviewDetailFields does the same explaining
 * for a detail page, which it reads as one record.
 */
#include "workbench/preview.h"

#include "base/regex.h"
#include "capture/extraction.h"
#include "results/resultrows.h"
#include "template/formulas.h"
#include "template/templateloader.h"
#include "template/templatestate.h"

#include <QHash>

#include <algorithm>

namespace harvexa {

namespace {

namespace Reason = PreviewReason;

// Collects what extraction tells about each record, in page order.
class PreviewHost : public ExtractionHost
{
public:
    // One per recordTrace call, holding the outcomes and failure as they stood when the record was
    // traced.
    struct Record
    {
        QString text;
        std::vector<FieldOutcome> outcomes;
        QString failure; // the cause of a failing field, when one failed
    };

    // Failures are keyed by 1-based record number and are only picked up by the next recordTrace,
    // so a record's templateError and fieldOutcomes must arrive before its trace.
    void templateError(int record, const QString &cause) override { m_failures.insert(record, cause); }
    void fieldOutcomes(const std::vector<FieldOutcome> &outcomes) override { m_outcomes = outcomes; }
    void recordTrace(const QString &recordText) override
    {
        // Numbers follow trace order: with two records already held, this trace is record 3 and
        // takes any failure stored under 3.
        const int number = int(m_records.size()) + 1;
        m_records.push_back({recordText, m_outcomes, m_failures.value(number)});
    }
    const std::vector<Record> &records() const { return m_records; }
    // Without a callback set, extraction is never abandoned.
    bool abandoned() const override { return m_abandoned && m_abandoned(); }
    void setAbandoned(std::function<bool()> abandoned) { m_abandoned = std::move(abandoned); }

private:
    std::function<bool()> m_abandoned;
    std::vector<FieldOutcome> m_outcomes;
    QHash<int, QString> m_failures;
    std::vector<Record> m_records;
};

// The loader's verdict on a field's pattern in section, if it has one.
const TemplateDiagnostic *patternDiagnostic(const QList<TemplateDiagnostic> &diagnostics, int field,
                                            const QString &section = QString())
{
    // Returns the first pattern error for the field; an empty section matches a diagnostic from
    // any section.
    for (const TemplateDiagnostic &d : diagnostics) {
        if (d.field == field && d.code == QLatin1String("pattern-error") && (section.isEmpty() || d.section == section))
            return &d;
    }
    return nullptr;
}

QString quoted(const QString &text)
{
    return u'"' + text + u'"';
}

QString recogniserFinding(const FieldSpec &spec)
{
    // Checked in this order, so a spec with both Emails and HTTPs set is told as Emails, and one
    // with neither falls through to Phones.
    if (spec.Emails)
        return QStringLiteral("Emails found no e-mail address");
    if (spec.HTTPs)
        return QStringLiteral("HTTPs found no web address");
    return QStringLiteral("Phones found no phone number");
}

// The reason and sentence for one field's outcome; nothing for a plain find.
void explain(FieldPreview &field, int index, FieldOutcome outcome, const FieldSpec &spec, const QString &failure,
             int failedField, const QList<TemplateDiagnostic> &diagnostics, bool detail = false)
{
    // For index 2 this gives "Field 2: ", which NoRecordsReason later looks for at the start of
    // the message.
    const QString name = (detail ? QStringLiteral("Detail field %1: ") : QStringLiteral("Field %1: ")).arg(index);
    const auto set = [&](const QString &reason, const QString &message) {
        field.reason = reason;
        field.message = name + message;
        // A detail page is read whole, as one record.
        if (detail)
            field.message.replace(QStringLiteral("this record"), QStringLiteral("the detail page"));
    };
    switch (outcome) {
    case FieldOutcome::Found:
    case FieldOutcome::Rewritten:
        return;
    case FieldOutcome::LabelEmpty:
        return set(Reason::LabelEmpty, QStringLiteral("the label is empty, so a capture skips this field."));
    case FieldOutcome::LabelNotFound:
        // Only field 0 of a page record cuts records, so only it gets the longer sentence on how
        // the record starts.
        if (index == 0 && !detail)
            return set(Reason::LabelNotFound,
                       QStringLiteral("the label %1 followed by \": \" is not in this record (the record starts where "
                                      "the label matches in any letter case), so its row stays empty.")
                           .arg(quoted(spec.Label)));
        return set(Reason::LabelNotFound,
                   QStringLiteral("the label %1 followed by \": \" is not in this record.").arg(quoted(spec.Label)));
    case FieldOutcome::FirstFieldMissing:
        return set(Reason::FirstFieldMissing,
                   QStringLiteral("field 0 has no value in this record, so a capture leaves the whole row empty."));
    case FieldOutcome::RewriteNoMatch:
        return set(Reason::RewriteNoMatch,
                   QStringLiteral("the label %1 is not in this record and the rewrite pattern does not match it "
                                  "either, so the value is the record's whole text.")
                       .arg(quoted(spec.Label)));
    case FieldOutcome::RewriteFailed:
        // A pattern error in the field's formula wins over the general sentence; the loader's own
        // message is used unprefixed, with its offset into the pattern.
        if (const TemplateDiagnostic *d = patternDiagnostic(diagnostics, index, QStringLiteral("Formulas"))) {
            field.offset = d->offset;
            field.reason = Reason::PatternError;
            field.message = d->message;
            return;
        }
        return set(Reason::RewriteFailed, QStringLiteral("the label %1 is not in this record and the rewrite "
                                                         "formula failed on it, so the field stays empty.")
                                              .arg(quoted(spec.Label)));
    case FieldOutcome::FormulaNoMatch:
        // The formula a field without one gets says nothing when it does not match.
        if (spec.Formula == MissingFieldText)
            return;
        return set(
            Reason::FormulaNoMatch,
            QStringLiteral("the formula %1 does not match the value, which is kept whole.").arg(quoted(spec.Formula)));
    case FieldOutcome::FormulaNoPart:
        return set(
            Reason::FormulaNoPart,
            QStringLiteral("the formula %1 matches the value and keeps no part of it.").arg(quoted(spec.Formula)));
    case FieldOutcome::RecogniserNoMatch:
        return set(Reason::RecogniserFoundNothing,
                   recogniserFinding(spec) + QStringLiteral(" in the value, which is kept as found."));
    case FieldOutcome::Failed:
        // Any section's pattern error for the field explains the failure; only without one is the
        // extraction's own cause shown.
        if (const TemplateDiagnostic *d = patternDiagnostic(diagnostics, index)) {
            field.offset = d->offset;
            field.reason = Reason::PatternError;
            field.message = d->message;
            return;
        }
        return set(Reason::ExtractionError, failure);
    case FieldOutcome::NotReached:
        // failedField is the index of the first Failed outcome in the record.
        return set(Reason::StoppedByError, QStringLiteral("field %1 failed in this record, and a capture extracts no "
                                                          "field after it.")
                                               .arg(failedField));
    }
}

// Where each record's text lies in the page text. The records are the
// pieces of the page text between record marks, in page order: each starts
// where the one before it ends, or after a mark that the page itself holds.
// Records that cannot be found so (none should) are left out, and those after.
struct Span
{
    qsizetype start;
    qsizetype end;
};

// The first record is found anywhere in the page text; every later one must start right where the
// one before ended, after at most one record mark.
std::vector<Span> recordSpans(const QString &pageText, const std::vector<PreviewHost::Record> &records)
{
    std::vector<Span> spans;
    const QStringView page(pageText);
    // No records, or a first record not in the page, gives at = -1, and the loop makes no span.
    qsizetype at = records.empty() ? -1 : pageText.indexOf(records.front().text);
    for (std::size_t k = 0; k < records.size() && at >= 0; ++k) {
        const QString &text = records[k].text;
        // Two marks in a row leave an empty record between them.
        if (k > 0 && !text.isEmpty() && page.sliced(at).startsWith(RecordMarker))
            at += RecordMarker.size();
        // A record not found in place ends the spans, so it and every later record get none.
        if (!page.sliced(at).startsWith(text))
            break;
        spans.push_back({at, at + text.size()});
        at += text.size();
    }
    return spans;
}

// Each left-out text with the record it stood in: the one whose text holds
// the place of its line. A line at the very start of a record's text would
// have ended the record before it.
QList<LeftOutPreview> placeLeftOut(const std::vector<LeftOutText> &leftOut, const std::vector<Span> &spans)
{
    QList<LeftOutPreview> placed;
    for (const LeftOutText &element : leftOut) {
        // lower_bound finds the first span ending at or after the offset. With spans [0,10) and
        // [10,25), offset 10 lands in record 1 since 0 < 10, while offset 0 lands nowhere, since
        // no span starts before it.
        const auto in = std::lower_bound(spans.cbegin(), spans.cend(), element.offset,
                                         [](const Span &span, qsizetype offset) { return span.end < offset; });
        const bool inside = in != spans.cend() && in->start < element.offset;
        // Records are numbered from 1; 0 means the text lies in no record.
        placed.append({element, inside ? int(in - spans.cbegin()) + 1 : 0});
    }
    return placed;
}

NextPagePreview previewNextPage(const std::optional<std::vector<ElementInfo>> &elements, const TemplateState &state)
{
    NextPagePreview next;
    const NextPageRule &rule = state.NextPage;
    // Whether elements were read is reported even when the rule stops the check earlier.
    next.checked = elements.has_value();
    if (rule.Pattern.isEmpty()) {
        next.reason = Reason::NoNextPageRule;
        next.message = QStringLiteral("The template has no next-page pattern, so a capture turns no page.");
    } else if (!IsNextPageType(rule.Type)) {
        next.reason = Reason::UnknownNextPageType;
        next.message = QStringLiteral("The next-page type %1, so no element matches.").arg(NotANextPageType(rule.Type));
    } else if (!elements) {
        next.reason = Reason::ElementsNotRead;
        next.message = QStringLiteral("The page's elements were not read, so the next-page element is not known.");
    } else if (const ElementInfo *element = FindNextPageElement(*elements, state, &next.alternative)) {
        next.found = true;
        next.element = *element;
    } else {
        next.reason = Reason::NoNextPageMatch;
        next.message = QStringLiteral("No element of the page matches the next-page pattern %1 (%2), so a capture "
                                      "stops after this page.")
                           .arg(quoted(rule.Pattern), rule.Type);
    }
    return next;
}

} // namespace

bool FieldPreview::isEmpty() const
{
    // A field with no parts counts as empty too.
    return std::all_of(parts.cbegin(), parts.cend(), [](const QString &part) { return part.isEmpty(); });
}

QString FieldPreview::value() const
{
    return parts.join(GroupSeparator);
}

bool RecordPreview::isEmpty() const
{
    return std::all_of(fields.cbegin(), fields.cend(), [](const FieldPreview &field) { return field.isEmpty(); });
}

bool RecordPreview::yieldsRow() const
{
    // Duplicates of either kind and all-empty records give no row.
    return duplicate == Duplicate::None && !isEmpty();
}

int PagePreview::rowsYielded() const
{
    return int(std::count_if(records.cbegin(), records.cend(), [](const RecordPreview &r) { return r.yieldsRow(); }));
}

namespace {

// The page's records into preview, or why it has none.
void previewRecords(const PreviewInput &input, const TemplateState &state, PreviewHost &host, PagePreview &preview)
{
    // The smaller count keeps every index into state.Fields below in range.
    const int fieldCount = std::min(state.FieldCount, int(state.Fields.size()));
    if (fieldCount <= 0) {
        preview.error = Reason::NoFields;
        preview.errorMessage = QStringLiteral("The template has no fields, so a capture finds no record.");
        return;
    }
    // Computed once, to turn pattern failures into the loader's message and offset.
    const QList<TemplateDiagnostic> diagnostics = CheckTemplatePatterns(state);
    std::vector<CapturedRecord> captured;
    QStringList detailLinks;
    try {
        captured = ExtractRecords(input.pageText, state, host, input.deadline, &detailLinks);
    } catch (const ExtractionTimeout &e) {
        preview.error = Reason::ExtractionTimeout;
        preview.errorMessage = e.message();
        captured = e.extracted();
    } catch (const UserError &e) {
        // Only the record pattern fails for the page as a whole.
        preview.error = Reason::RecordPatternError;
        const TemplateDiagnostic *d = patternDiagnostic(diagnostics, 0, QStringLiteral("Fields"));
        preview.errorMessage = d ? d->message : e.message();
        preview.errorOffset = d ? d->offset : -1;
        return;
    }
    // After a timeout with nothing extracted, the timeout stays the error rather than NoRecords.
    if (captured.empty() && preview.error.isEmpty()) {
        preview.error = Reason::NoRecords;
        preview.errorMessage = QStringLiteral("Field 0's label %1 is not in the page, so the page has no records.")
                                   .arg(quoted(state.Fields.front().Label));
        return;
    }

    QHash<ResultRows::RecordKey, int> earlier; // record key -> number of the first record with it
    for (std::size_t r = 0; r < captured.size(); ++r) {
        // Relies on the host having traced one record per captured record, in the same order.
        const PreviewHost::Record &seen = host.records()[r];
        RecordPreview record;
        record.record = std::move(captured[r]);
        record.record.page = input.page;
        // The filter runs before the number is taken and the key computed, so what it changes
        // counts for duplicates.
        if (input.recordFilter)
            input.recordFilter(record.record);
        record.number = record.record.number;
        record.text = seen.text;
        // Detail links pair with records by position; a record past the list's end gets an empty
        // link.
        record.detailAddress = DetailAddress(detailLinks.value(qsizetype(r)), input.page);
        // With no failed field, failedField equals the outcome count.
        const auto failed = std::find(seen.outcomes.cbegin(), seen.outcomes.cend(), FieldOutcome::Failed);
        const int failedField = int(failed - seen.outcomes.cbegin());
        for (int i = 0; i < fieldCount; ++i) {
            FieldPreview field;
            // A record with no cell for the field shows one empty part.
            field.parts = record.record.cells.value(i, {QString()});
            explain(field, i, seen.outcomes[std::size_t(i)], state.Fields[i], seen.failure, failedField, diagnostics);
            record.fields.append(field);
        }

        // A record the grid holds is told as the grid's duplicate (below),
        // and so is every later one alike.
        const ResultRows::RecordKey key = ResultRows::recordKey(record.record);
        // Each key keeps the number of its first record: if records 2 and 5 are alike, record 5 is
        // told as a duplicate of 2.
        if (const auto first = earlier.constFind(key); first != earlier.cend()) {
            record.duplicate = Duplicate::OfEarlierRecord;
            record.duplicateOf = *first;
        } else {
            earlier.insert(key, record.number);
        }
        preview.records.append(std::move(record));
    }
    // Runs last, so a record the grid holds is told as the grid's duplicate even when an earlier
    // record on the page matched it.
    if (input.grid)
        MarkGridDuplicates(preview, *input.grid);
}

} // namespace

QList<FieldPreview> PreviewDetailFields(const QString &pageText, const TemplateState &state)
{
    const QList<TemplateDiagnostic> all = CheckTemplatePatterns(state);
    // The detail fields' own pattern errors, under the numbers they have there.
    QList<TemplateDiagnostic> diagnostics;
    // Each diagnostic is a copy, so renaming its section leaves all untouched. "DetailFormulas"
    // becomes "Formulas", which explain looks for.
    for (TemplateDiagnostic d : all) {
        if (d.section.startsWith(QStringLiteral("Detail")) && d.field >= 0) {
            d.section = d.section.mid(6);
            diagnostics.append(d);
        }
    }
    // Keeps only the last failure cause it is told of.
    struct FailureHost : ExtractionHost
    {
        QString cause;
        void templateError(int, const QString &failure) override { cause = failure; }
    } host;
    std::vector<FieldOutcome> outcomes;
    const QList<QStringList> cells = ExtractDetailFields(pageText, state.Detail, host, &outcomes);
    QList<FieldPreview> fields;
    for (int i = 0; i < state.Detail.Fields.size(); ++i) {
        FieldPreview field;
        field.parts = cells.value(i, {QString()});
        const auto failed = std::find(outcomes.cbegin(), outcomes.cend(), FieldOutcome::Failed);
        // The outcome list is indexed directly, one entry per detail field.
        explain(field, i, outcomes[std::size_t(i)], state.Detail.Fields[i], host.cause, int(failed - outcomes.cbegin()),
                diagnostics, true);
        fields.append(field);
    }
    return fields;
}

void MarkGridDuplicates(PagePreview &preview, const ResultRows &grid)
{
    for (RecordPreview &record : preview.records) {
        if (grid.holdsRecord(record.record)) {
            record.duplicate = Duplicate::OfGrid;
            // 0 names no record of the page; the duplicate is of a row already in the grid.
            record.duplicateOf = 0;
        }
    }
}

QString NoRecordsReason(const PagePreview &preview)
{
    if (!preview.error.isEmpty())
        return preview.errorMessage;
    // Gives no reason when there are no records (the error case is handled above) or when any
    // record holds a value.
    if (preview.records.isEmpty()
        || std::any_of(preview.records.cbegin(), preview.records.cend(),
                       [](const RecordPreview &record) { return !record.isEmpty(); }))
        return {};
    const qsizetype count = preview.records.size();
    QString reason = count == 1 ? QStringLiteral("The page's one record is empty.")
                                : QStringLiteral("The page's %1 records are all empty.").arg(count);
    // Only the first record's first explained field is told.
    const QList<FieldPreview> &fields = preview.records.front().fields;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        QString message = fields[i].message;
        if (message.isEmpty())
            continue;
        // "Field 0: the label ..." reads on as "In record 1, field 0: the label ...".
        const QString name = QStringLiteral("Field %1: ").arg(i);
        // The "F" is replaced, so "Field 0: the label ..." becomes "In record 1, field 0: the
        // label ...".
        if (message.startsWith(name))
            message.replace(0, 1, QStringLiteral("In record 1, f"));
        else
            message.prepend(QStringLiteral("In record 1: "));
        return reason + u' ' + message;
    }
    return reason;
}

PagePreview PreviewPage(const PreviewInput &input, const TemplateState &state)
{
    PagePreview preview;
    // Neither the next-page element nor the reveal links depend on the records, so they are
    // previewed even when extraction fails.
    preview.nextPage = previewNextPage(input.elements, state);
    if (input.links) {
        preview.revealChecked = true;
        // Each click names an index into input.links and the item that chose it.
        for (const RevealClick &click : RevealClicks(*input.links, state))
            preview.revealLinks.append({(*input.links)[std::size_t(click.link)], click.item});
    }
    PreviewHost host;
    host.setAbandoned(input.abandoned);
    previewRecords(input, state, host, preview);
    if (input.leftOut) {
        preview.leftOutChecked = true;
        // Must follow previewRecords, since the spans come from the records the host traced.
        preview.leftOut = placeLeftOut(*input.leftOut, recordSpans(input.pageText, host.records()));
        for (const LeftOutPreview &left : std::as_const(preview.leftOut)) {
            // Texts in no record (0), or in a record past those previewed, as after an error that
            // kept no records, add to no count.
            if (left.record > 0 && left.record <= preview.records.size())
                ++preview.records[left.record - 1].leftOutTexts;
        }
    }
    return preview;
}

} // namespace harvexa
