/*
 * Turns a template check into a report in two forms. The inputs are the subject (template path,
 * page, warnings), the template state and a PagePreview. CheckReportText writes lines for a
 * person, and CheckReportJson writes one indented JSON object for a program. The text walks the
 * records with their fields, then the detail pages, the tally or error, texts left out of the page
 * text, the next-page element and the reveal links. The helpers keep both forms agreeing: labels
 * are looked up by field index, and absent values become JSON null.
 */
#include "workbench/checkreport.h"

#include "template/templatestate.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace harvexa {

using namespace Qt::StringLiterals;

namespace {

QString quoted(const QString &text)
{
    return u'"' + text + u'"';
}

// An index at or past state.Fields.size() yields an empty label instead of an out-of-range read,
// so a record with more field previews than the template has specs still prints.
QString label(const TemplateState &state, int field)
{
    return field < state.Fields.size() ? state.Fields[field].Label : QString();
}

// These are the JSON names of the three Duplicate cases. The empty string after the switch is
// reached only for a value outside the enumerators.
QString duplicateName(Duplicate duplicate)
{
    switch (duplicate) {
    case Duplicate::None:
        return QStringLiteral("none");
    case Duplicate::OfGrid:
        return QStringLiteral("grid");
    case Duplicate::OfEarlierRecord:
        return QStringLiteral("page");
    }
    return {};
}

// An empty string becomes null, so a JSON consumer can tell "no reason" apart from a reason.
QJsonValue orNull(const QString &text)
{
    return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}

// Any negative number becomes null; 0 is a real value and stays 0.
QJsonValue orNull(int number)
{
    return number < 0 ? QJsonValue() : QJsonValue(number);
}

// A field of a record or of its detail page, as the JSON report tells it.
QJsonObject fieldJson(int index, const QString &label, const FieldPreview &field)
{
    // "value" is the field's combined value and "parts" its separate pieces; "empty" lets a
    // consumer skip both.
    return QJsonObject{
        {QStringLiteral("index"), index},
        {QStringLiteral("label"), label},
        {QStringLiteral("value"), field.value()},
        {QStringLiteral("parts"), QJsonArray::fromStringList(field.parts)},
        {QStringLiteral("empty"), field.isEmpty()},
        {QStringLiteral("reason"), orNull(field.reason)},
        {QStringLiteral("message"), orNull(field.message)},
        {QStringLiteral("offset"), orNull(field.offset)},
    };
}

// A link with tag a, id next, class pager, text "Next   »" and an href reads as a#next.pager "Next
// »" (href), because simplified() collapses the blanks.
QString describeElement(const ElementInfo &e)
{
    QString out = e.tagName;
    if (!e.id.isEmpty())
        out += u'#' + e.id;
    if (!e.className.isEmpty())
        out += u'.' + e.className;
    out += u' ' + quoted(e.innerText.simplified());
    if (!e.href.isEmpty())
        out += QStringLiteral(" (%1)").arg(e.href);
    return out;
}

// How many of the first left-out texts the text report names.
constexpr int LeftOutShown = 5;

// A record number of 0 or below means the element lies in no record.
QString leftOutPlace(const LeftOutPreview &left)
{
    return left.record > 0 ? QStringLiteral("in record %1").arg(left.record) : QStringLiteral("outside the records");
}

// Gives the singular for one, as in "1 text", and the plural otherwise, as in "3 texts".
QString texts(int count)
{
    return count == 1 ? QStringLiteral("1 text") : QStringLiteral("%1 texts").arg(count);
}

} // namespace

QString CheckReportText(const CheckSubject &subject, const TemplateState &state, const PagePreview &preview)
{
    QString out;
    // Every line, the last one included, ends with a newline.
    const auto line = [&out](const QString &text) { out += text + u'\n'; };
    line(QStringLiteral("Template: %1 (%2 fields)").arg(subject.templatePath, QString::number(state.FieldCount)));
    line(QStringLiteral("Page: %1").arg(subject.page));
    for (const TemplateDiagnostic &d : subject.warnings)
        line(QStringLiteral("Warning: %1").arg(d.message));

    for (const RecordPreview &record : preview.records) {
        line(QString());
        // The else-if chain means a duplicate that is also empty is described only as a duplicate.
        // The left-out note below is added in any of these cases.
        QString head = QStringLiteral("Record %1").arg(record.number);
        if (record.duplicate == Duplicate::OfGrid)
            head += QStringLiteral(" (a duplicate of a row of the grid: no row)");
        else if (record.duplicate == Duplicate::OfEarlierRecord)
            head += QStringLiteral(" (a duplicate of record %1: no row)").arg(record.duplicateOf);
        else if (record.isEmpty())
            head += QStringLiteral(" (every field empty)");
        if (record.leftOutTexts > 0)
            head += QStringLiteral(" (%1 too long for the page text: see below)").arg(texts(record.leftOutTexts));
        line(head);
        for (int i = 0; i < record.fields.size(); ++i) {
            const FieldPreview &field = record.fields[i];
            // Parts {"Main St 1", "Springfield"} print as "Main St 1 | Springfield"; a field with
            // no value prints "(empty)".
            const QString value = field.isEmpty() ? QStringLiteral("(empty)") : field.parts.join(QStringLiteral(" | "));
            line(QStringLiteral("  %1 %2: %3").arg(QString::number(i), label(state, i), value));
            // A second, deeper-indented line tells why a field came out as it did, only when the
            // preview gives a reason.
            if (!field.reason.isEmpty())
                line(QStringLiteral("      %1: %2").arg(field.reason, field.message));
        }
    }
    for (const DetailPreview &detail : preview.details) {
        line(QString());
        // An empty address means the record has no detail link. continue skips the error line and
        // the fields, since there is nothing loaded to show.
        if (detail.address.isEmpty()) {
            line(QStringLiteral("Record %1's detail page: none (the record has no detail link).").arg(detail.record));
            continue;
        }
        line(QStringLiteral("Record %1's detail page: %2")
                 .arg(QString::number(detail.record), detail.address.toString()));
        if (!detail.error.isEmpty())
            line(QStringLiteral("  did not load: %1").arg(detail.error));
        for (int i = 0; i < detail.fields.size(); ++i) {
            const FieldPreview &field = detail.fields[i];
            const QString value = field.isEmpty() ? QStringLiteral("(empty)") : field.parts.join(QStringLiteral(" | "));
            // This indexes state.Detail.Fields directly, unlike label(). Each detail page's field
            // list is expected to be no longer than the template's detail fields.
            line(QStringLiteral("  %1 %2: %3").arg(QString::number(i), state.Detail.Fields[i].Label, value));
            if (!field.reason.isEmpty())
                line(QStringLiteral("      %1: %2").arg(field.reason, field.message));
        }
    }
    line(QString());
    // With 12 records of which 10 give rows, this reads "12 records, 10 of them rows."
    const QString tally = QStringLiteral("%1 records, %2 of them rows.")
                              .arg(QString::number(preview.records.size()), QString::number(preview.rowsYielded()));
    // After a timeout, the records found before it are still listed, so the tally follows the
    // message. Any other error means no records, and only the error is printed.
    if (preview.error == PreviewReason::ExtractionTimeout)
        line(QStringLiteral("Stopped: %1 [%2] Before it: %3").arg(preview.errorMessage, preview.error, tally));
    else if (!preview.error.isEmpty())
        line(QStringLiteral("No records: %1 [%2]").arg(preview.errorMessage, preview.error));
    else
        line(tally);

    // There are three cases: leftOutChecked false means not checked at all, an empty list means
    // checked with nothing found, and otherwise elements were found.
    if (!preview.leftOutChecked) {
        line(QStringLiteral("Left out of the page text: not known (a page text file holds no elements)."));
    } else if (preview.leftOut.isEmpty()) {
        line(QStringLiteral("Left out of the page text: nothing (no element with a text of its own is longer than "
                            "%1 characters).")
                 .arg(PageTextLineMax));
    } else {
        // With n = 1 this reads "the text of 1 element". With n = 7, it reads "the texts of 7
        // elements", then five lines follow and "... and 2 more."
        const qsizetype n = preview.leftOut.size();
        line(QStringLiteral("Left out of the page text: the %1 of %2 longer than %3 characters (such an element "
                            "gives no line, so no label finds its text):")
                 .arg(n == 1 ? QStringLiteral("text") : QStringLiteral("texts"),
                      n == 1 ? QStringLiteral("1 element") : QStringLiteral("%1 elements").arg(n),
                      QString::number(PageTextLineMax)));
        for (qsizetype i = 0; i < preview.leftOut.size() && i < LeftOutShown; ++i) {
            const LeftOutPreview &left = preview.leftOut[i];
            line(QStringLiteral("  %1: %2 %3").arg(leftOutPlace(left), left.element.label, quoted(left.element.text)));
        }
        if (preview.leftOut.size() > LeftOutShown)
            line(QStringLiteral("  ... and %1 more.").arg(preview.leftOut.size() - LeftOutShown));
    }

    const NextPagePreview &next = preview.nextPage;
    // alternative is the matching entry of the next-page rule, printed quoted after the element.
    if (next.found)
        line(QStringLiteral("Next page: would click %1, matched by %2.")
                 .arg(describeElement(next.element), quoted(next.alternative)));
    else
        line(QStringLiteral("Next page: none. %1 [%2]").arg(next.message, next.reason));

    // Order matters: an unchecked page says "not known" even when the template has no pattern.
    // Only a checked page distinguishes a missing pattern from no matching link.
    if (!preview.revealChecked) {
        line(QStringLiteral("Reveal links: not known (a page text file holds no links)."));
    } else if (state.PhoneTogglePattern.isEmpty()) {
        line(QStringLiteral("Reveal links: none (the template has no phone-reveal pattern)."));
    } else if (preview.revealLinks.isEmpty()) {
        line(QStringLiteral("Reveal links: no link of the page matches the phone-reveal pattern %1.")
                 .arg(quoted(state.PhoneTogglePattern)));
    } else {
        line(QStringLiteral("Reveal links: would click %1:").arg(preview.revealLinks.size()));
        for (const RevealLinkPreview &link : preview.revealLinks)
            line(QStringLiteral("  link %1 %2").arg(QString::number(link.link.index), describeElement(link.link)));
    }
    return out;
}

QByteArray CheckReportJson(const CheckSubject &subject, const TemplateState &state, const PagePreview &preview)
{
    // Lists the labels of all of state.Fields, including specs with no field preview in any
    // record.
    QJsonArray labels;
    for (const FieldSpec &field : state.Fields)
        labels.append(field.Label);
    QJsonArray warnings;
    for (const TemplateDiagnostic &d : subject.warnings)
        warnings.append(QJsonObject{{u"code"_s, d.code}, {u"message"_s, d.message}});

    QJsonArray records;
    for (const RecordPreview &record : preview.records) {
        QJsonArray fields;
        for (int i = 0; i < record.fields.size(); ++i) {
            const FieldPreview &field = record.fields[i];
            fields.append(fieldJson(i, label(state, i), field));
        }
        // duplicateOf is a number only for OfEarlierRecord; a grid duplicate has no record to
        // point at, so it gets null.
        records.append(QJsonObject{
            {u"number"_s, record.number},
            {u"duplicate"_s, duplicateName(record.duplicate)},
            {u"duplicateOf"_s,
             record.duplicate == Duplicate::OfEarlierRecord ? QJsonValue(record.duplicateOf) : QJsonValue()},
            {u"yieldsRow"_s, record.yieldsRow()},
            {u"fields"_s, fields},
            {u"leftOutTexts"_s, record.leftOutTexts},
        });
    }

    // Unlike describeElement, "text" carries innerText as it is, without collapsing blanks.
    const auto element = [](const ElementInfo &e) {
        return QJsonObject{
            {u"index"_s, e.index}, {u"tagName"_s, e.tagName}, {u"id"_s, e.id},     {u"className"_s, e.className},
            {u"title"_s, e.title}, {u"text"_s, e.innerText},  {u"href"_s, e.href},
        };
    };
    const NextPagePreview &next = preview.nextPage;
    // "element" and "alternative" are null unless found. "checked" tells a next page that was not
    // looked for apart from one that was looked for and not found.
    const QJsonObject nextPage{
        {u"checked"_s, next.checked},
        {u"found"_s, next.found},
        {u"element"_s, next.found ? QJsonValue(element(next.element)) : QJsonValue()},
        {u"alternative"_s, next.found ? QJsonValue(next.alternative) : QJsonValue()},
        {u"reason"_s, orNull(next.reason)},
        {u"message"_s, orNull(next.message)},
    };
    QJsonArray links;
    for (const RevealLinkPreview &link : preview.revealLinks) {
        // Each reveal link is its element's fields plus the "item" it belongs to.
        QJsonObject object = element(link.link);
        object.insert(u"item"_s, link.item);
        links.append(object);
    }

    QJsonArray leftOut;
    for (const LeftOutPreview &left : preview.leftOut) {
        // A record of 0 or below becomes null, matching leftOutPlace's "outside the records".
        leftOut.append(QJsonObject{
            {u"record"_s, left.record > 0 ? QJsonValue(left.record) : QJsonValue()},
            {u"label"_s, left.element.label},
            {u"text"_s, left.element.text},
            {u"offset"_s, left.element.offset},
        });
    }

    // Only a template that reads detail pages has them in its report.
    QJsonArray details;
    for (const DetailPreview &detail : preview.details) {
        QJsonArray fields;
        for (int i = 0; i < detail.fields.size(); ++i) {
            const FieldPreview &field = detail.fields[i];
            fields.append(fieldJson(i, state.Detail.Fields[i].Label, field));
        }
        details.append(QJsonObject{
            {u"record"_s, detail.record},
            {u"address"_s, detail.address.isEmpty() ? QJsonValue() : QJsonValue(detail.address.toString())},
            {u"error"_s, orNull(detail.error)},
            {u"fields"_s, fields},
        });
    }
    // "error" is null when the preview has no error code; otherwise it holds code, message and an
    // offset that is null when negative.
    QJsonObject report{
        {u"template"_s, subject.templatePath},
        {u"page"_s, subject.page},
        {u"live"_s, subject.live},
        {u"fieldCount"_s, state.FieldCount},
        {u"labels"_s, labels},
        {u"warnings"_s, warnings},
        {u"error"_s, preview.error.isEmpty() ? QJsonValue()
                                             : QJsonValue(QJsonObject{{u"code"_s, preview.error},
                                                                      {u"message"_s, preview.errorMessage},
                                                                      {u"offset"_s, orNull(preview.errorOffset)}})},
        {u"records"_s, records},
        {u"rows"_s, preview.rowsYielded()},
        {u"nextPage"_s, nextPage},
        {u"revealLinks"_s, QJsonObject{{u"checked"_s, preview.revealChecked}, {u"links"_s, links}}},
        {u"leftOut"_s, QJsonObject{{u"checked"_s, preview.leftOutChecked},
                                   {u"lineMax"_s, PageTextLineMax},
                                   {u"elements"_s, leftOut}}},
    };
    if (state.Detail.enabled())
        report.insert(u"details"_s, details);
    // QJsonObject keeps its keys sorted, so the JSON lists keys alphabetically rather than in the
    // order written above.
    return QJsonDocument(report).toJson(QJsonDocument::Indented);
}

} // namespace harvexa
