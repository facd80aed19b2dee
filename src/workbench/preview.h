#pragma once
// The template workbench's preview: what a capture of one page would do with
// a template, worked out without doing it. Nothing is added to any grid and
// nothing is clicked; the records are cut and their fields extracted by the
// capture's own code, so what the preview shows is what a capture takes.
//
// For every record it gives each field's value and, where the value is empty
// or not what the template shapes, why (a stable code and a sentence). It
// marks the records the grid would refuse as duplicates, and it names the
// element the next-page rule would click and the links the phone reveal
// would click, from the engine's snapshots of the page (plain ElementInfo
// lists: the preview needs no browser).
//
//   PreviewInput input;
//   const PageRead read = engine.pageRead();
//   input.pageText = read.text;
//   input.leftOut = read.leftOut;          // optional: the texts too long for a line
//   input.elements = engine.elements();   // optional; all elements, or at least NextPageCandidateTags(state)
//   input.links = engine.links();         // optional
//   input.grid = &rows;                   // optional: the rows already captured
//   const PagePreview preview = PreviewPage(input, state);
//   for (const RecordPreview &record : preview.records)
//       for (const FieldPreview &field : record.fields)
//           show(field.value(), field.reason, field.message);

#include "base/record.h"
#include "capture/pageelements.h"

#include <QDeadlineTimer>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

namespace harvexa {

class ResultRows;
struct TemplateState;

// The stable codes of a preview, for programs to act on (the --check JSON
// output carries them). The messages beside them are for people.
namespace PreviewReason {
// A field's value is empty:
inline const QString LabelNotFound = QStringLiteral("label-not-found"); // the label is not in this record
inline const QString FirstFieldMissing
    = QStringLiteral("first-field-missing"); // field 0 is not, so the row stays empty
inline const QString LabelEmpty = QStringLiteral("label-empty"); // an empty label: capture skips the field
inline const QString FormulaNoPart = QStringLiteral("formula-no-part"); // the formula matched and kept nothing
inline const QString RewriteFailed = QStringLiteral("rewrite-failed"); // the rewrite formula failed
inline const QString PatternError = QStringLiteral("pattern-error"); // the label or formula does not compile (offset)
inline const QString ExtractionError = QStringLiteral("extraction-error"); // a pattern failed while matching
inline const QString StoppedByError = QStringLiteral("stopped-by-error"); // an earlier field failed in this record
// A field holds a value, but not one the template shapes:
inline const QString FormulaNoMatch = QStringLiteral("formula-no-match"); // kept whole
inline const QString RecogniserFoundNothing = QStringLiteral("recogniser-found-nothing"); // kept as found
inline const QString RewriteNoMatch = QStringLiteral("rewrite-no-match"); // the whole record's text
// The page as a whole:
inline const QString NoFields = QStringLiteral("no-fields"); // the template has no fields
inline const QString RecordPatternError
    = QStringLiteral("record-pattern-error"); // field 0's label does not compile (offset)
inline const QString NoRecords = QStringLiteral("no-records"); // field 0's label is not in the page
inline const QString ExtractionTimeout = QStringLiteral("extraction-timeout"); // extraction ran past the deadline
inline const QString PageNotLoaded = QStringLiteral("page-not-loaded"); // (--check) the page did not load
// The next-page rule:
inline const QString NoNextPageRule = QStringLiteral("no-next-page-rule"); // the pattern is empty
inline const QString UnknownNextPageType = QStringLiteral("unknown-next-page-type");
inline const QString NoNextPageMatch = QStringLiteral("no-next-page-match");
inline const QString ElementsNotRead = QStringLiteral("elements-not-read"); // no element snapshot was given
} // namespace PreviewReason

struct FieldPreview
{
    QStringList parts; // as the capture stores them (never an empty list)
    QString reason; // a PreviewReason code; empty when the value was found and shaped as the template says
    QString message; // the reason in a sentence, naming the field
    int offset = -1; // for pattern-error: where in the label or formula as written; else -1

    bool isEmpty() const; // every part empty
    QString value() const; // the parts joined by the group separator, as the grid's cell text
};

enum class Duplicate {
    None,
    OfGrid, // a row of the grid already holds this record
    OfEarlierRecord, // an earlier record of this page holds it
};

struct RecordPreview
{
    int number = 0; // position in the page, from 1
    QString text; // the record's part of the page text
    QList<FieldPreview> fields; // one per template field, in template order
    CapturedRecord record; // what the capture offers the grid
    Duplicate duplicate = Duplicate::None;
    int duplicateOf = 0; // for OfEarlierRecord: that record's number
    int leftOutTexts = 0; // texts of it the page text left out (PagePreview::leftOut)
    // Where the record's detail page is, when the template reads detail
    // pages (DetailLinkOf, read against the page); empty when it has none.
    QUrl detailAddress;

    bool isEmpty() const; // every field empty
    // The grid would add it, and it holds a value (a capture adds an all-empty
    // record too, once, but that row tells the user nothing).
    bool yieldsRow() const;
};

struct NextPagePreview
{
    bool checked = false; // an element snapshot was given
    bool found = false;
    ElementInfo element; // the element the rule would click
    QString alternative; // the alternative of the pattern that matched it
    QString reason; // a PreviewReason code when none would be clicked
    QString message;
};

struct RevealLinkPreview
{
    ElementInfo link; // link.index is its position in the link snapshot
    QString item; // the toggle item its text equals
};

// An element whose text is too long for a line of the page text, and where
// that line would have stood: why a record can be missing, or hold a value
// of the record after it.
struct LeftOutPreview
{
    LeftOutText element;
    // The number of the record it stood in; 0 outside the records: before
    // the first, or after those extracted before the deadline.
    int record = 0;
};

// One record's detail page, as read for a check: its address, and each
// detail field's value and why it is empty, or why the page gave nothing.
struct DetailPreview
{
    int record = 0; // the record's number
    QUrl address; // empty: the record has no detail link
    QString error; // the page did not load (the reason); its fields are empty
    QList<FieldPreview> fields; // one per detail field
};

struct PagePreview
{
    // Set when the page cannot be cut into records at all: a PreviewReason
    // code (no-fields, record-pattern-error, no-records) and its sentence;
    // or when extraction ran past the input's deadline (extraction-timeout):
    // the records are then those extracted before it.
    QString error;
    QString errorMessage;
    int errorOffset = -1; // for record-pattern-error

    QList<RecordPreview> records;
    NextPagePreview nextPage;
    bool revealChecked = false; // a link snapshot was given
    QList<RevealLinkPreview> revealLinks; // in the order the reveal clicks them
    bool leftOutChecked = false; // the page read told which texts it left out
    QList<LeftOutPreview> leftOut; // in page order
    // The first records' detail pages, when whoever made the preview read
    // them (PreviewDetailFields); empty otherwise.
    QList<DetailPreview> details;

    int rowsYielded() const; // records whose yieldsRow() is true
};

struct PreviewInput
{
    QString pageText; // as HtmlEngine::readPageText gives it
    QUrl page; // the page's address, for the records
    // The engine's snapshots: readElements (all, or the candidate tags) and readLinks.
    std::optional<std::vector<ElementInfo>> elements;
    std::optional<std::vector<ElementInfo>> links;
    const ResultRows *grid = nullptr; // the rows already captured; read only
    // What the page read left out of the page text (HtmlEngine::readPage);
    // not known for a page text alone.
    std::optional<std::vector<LeftOutText>> leftOut{};
    // Extraction stops once it has passed, after the record in progress, as a
    // capture's does at its page timeout.
    QDeadlineTimer deadline{QDeadlineTimer::Forever};
    // Asked after each record: true when nobody waits for this preview any
    // more (a newer one superseded it). Extraction then stops as at its
    // deadline. May run off the GUI thread.
    std::function<bool()> abandoned{};
    // What a capture does to each record before the grid sees it (its value
    // cleaners, CaptureRun::setRecordFilter): the values shown, and the
    // duplicate test, are the cleaned ones. May run off the GUI thread.
    std::function<void(CapturedRecord &)> recordFilter{};
};

// What a capture of input's page with state would do. Never throws for what
// the template or the page holds: every failure is a reason in the result.
PagePreview PreviewPage(const PreviewInput &input, const TemplateState &state);

// The detail fields of state read from a detail page's page text, each with
// why it is empty, named "Detail field i".
QList<FieldPreview> PreviewDetailFields(const QString &pageText, const TemplateState &state);

// Marks the records of preview that grid holds as duplicates of a grid row,
// as PreviewPage does with input.grid: for a preview worked out without the
// grid (off the grid's thread), and again whenever the grid's rows change.
void MarkGridDuplicates(PagePreview &preview, const ResultRows &grid);

// Why the page gives no record that holds a value, in sentences: the page's
// own reason (no-records, record-pattern-error, ...) or, when it has records
// and all of them are empty, how many and the first field's reason in the
// first of them. Empty when some record holds a value.
QString NoRecordsReason(const PagePreview &preview);

} // namespace harvexa
