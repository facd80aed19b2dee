/*
 * Keeps a copy of one page preview plus the template's field labels and formulas, replaced as a
 * whole by show() inside a model reset. data() picks the record by row, answers the background for
 * every column from the record's duplicate mark, and sends column 0 to recordData and later
 * columns to fieldData by field index. PreviewSummary builds the line above the table from the
 * same preview, joining its sentences with spaces.
 */
#include "app/previewmodel.h"

#include "results/resultrows.h"
#include "template/templatestate.h"

#include <QBrush>
#include <QColor>
#include <QFont>

namespace harvexa {

using namespace Qt::StringLiterals;

namespace {

// Colours for a duplicate record's row, an empty field's reason, and a value whose reason says it
// is not shaped as the template asks.
const QColor DuplicateBackground(0xf6, 0xdc, 0xdc);
const QColor ReasonColour(0x8a, 0x93, 0xa6);
const QColor UnshapedColour(0xb0, 0x60, 0x00);

// What the first column says of a record: its number, then what keeps it from the grid.
QString recordStatus(const RecordPreview &record)
{
    QString status = QString::number(record.number);
    // A grid duplicate is named before an earlier-record duplicate, and either before empty; only
    // one is named, and the left-out count is added to any of them: "4 duplicate of record 2, 1
    // text too long for the page text".
    if (record.duplicate == Duplicate::OfGrid)
        status += u" duplicate of a grid row"_s;
    else if (record.duplicate == Duplicate::OfEarlierRecord)
        status += u" duplicate of record %1"_s.arg(record.duplicateOf);
    else if (record.isEmpty())
        status += u" empty"_s;
    if (record.leftOutTexts > 0)
        status += u", %1 too long for the page text"_s.arg(
            record.leftOutTexts == 1 ? u"1 text"_s : u"%1 texts"_s.arg(record.leftOutTexts));
    return status;
}

} // namespace

PreviewModel::PreviewModel(QObject *parent) : QAbstractTableModel(parent) {}

void PreviewModel::show(const PagePreview &preview, const TemplateState &state)
{
    beginResetModel();
    m_preview = preview;
    m_labels.clear();
    m_formulas.clear();
    for (const FieldSpec &field : state.Fields) {
        m_labels << field.Label;
        m_formulas << field.Formula;
    }
    endResetModel();
}

int PreviewModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_preview.records.size());
}

int PreviewModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_labels.size()) + 1;
}

QVariant PreviewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    // value() gives an empty caption for a section beyond the labels instead of failing.
    return section == 0 ? u"Record"_s : m_labels.value(section - 1);
}

QVariant PreviewModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    // checkIndex with IndexIsValid also checks the row and column against rowCount and
    // columnCount, so the row is in range here.
    const RecordPreview &record = m_preview.records[index.row()];
    if (role == Qt::BackgroundRole)
        return record.duplicate != Duplicate::None ? QBrush(DuplicateBackground) : QVariant();
    if (index.column() == 0)
        return recordData(record, role);
    const int f = index.column() - 1;
    // A record with fewer fields than the template leaves its further cells empty.
    return f < record.fields.size() ? fieldData(record.fields[f], f, role) : QVariant();
}

QVariant PreviewModel::recordData(const RecordPreview &record, int role) const
{
    if (role == Qt::DisplayRole)
        return recordStatus(record);
    if (role != Qt::ToolTipRole)
        return {};
    QString tip = record.text;
    if (record.leftOutTexts > 0) {
        tip += u"\n\nLeft out of the page text, being longer than %1 characters:"_s.arg(PageTextLineMax);
        for (const LeftOutPreview &left : m_preview.leftOut) {
            if (left.record == record.number)
                tip += u"\n%1 \"%2\""_s.arg(left.element.label, left.element.text);
        }
    }
    return tip;
}

QVariant PreviewModel::fieldData(const FieldPreview &field, int fieldIndex, int role) const
{
    // An empty field says why.
    const bool explained = field.isEmpty() && !field.reason.isEmpty();
    switch (role) {
    case Qt::DisplayRole:
        // Parts shown apart, as the grid shows them.
        return explained ? field.message : field.parts.join(ResultRows::ShownPartSeparator);
    case Qt::ToolTipRole:
        return field.message;
    case ReasonRole:
        return field.reason;
    case Qt::FontRole: {
        if (!explained)
            return {};
        QFont italic;
        italic.setItalic(true);
        return italic;
    }
    case Qt::ForegroundRole: {
        if (explained)
            return QBrush(ReasonColour);
        // A field without a formula has "--", which leaves every value
        // without "--" as it is: that is no news.
        const bool defaultFormula
            = field.reason == PreviewReason::FormulaNoMatch && m_formulas.value(fieldIndex) == MissingFieldText;
        // Orange needs a reason and a formula other than the default; a value with no reason keeps
        // the view's colour.
        return !field.reason.isEmpty() && !defaultFormula ? QBrush(UnshapedColour) : QVariant();
    }
    default:
        return {};
    }
}

QString PreviewSummary(const PagePreview &preview, const TemplateState &state, bool pageRead)
{
    QStringList summary;
    // Just one of three opening sentences is used: not read, the error, or the counts; the
    // next-page, reveal and left-out sentences follow in every case.
    if (!pageRead)
        summary << u"The page's text has not been read yet."_s;
    else if (!preview.error.isEmpty())
        summary << preview.errorMessage;
    else
        summary << (preview.records.size() == 1 ? u"1 record, "_s : u"%1 records, "_s.arg(preview.records.size()))
                       + (preview.rowsYielded() == 1 ? u"1 new row."_s : u"%1 new rows."_s.arg(preview.rowsYielded()));
    const NextPagePreview &next = preview.nextPage;
    if (next.found) {
        const QString text = next.element.innerText.trimmed();
        // A next-page element with blank inner text is named by its title, and its href is added
        // only when it has one, as in "Next page: "Next" (a, /page/2)."
        summary << u"Next page: \"%1\" (%2%3)."_s.arg(text.isEmpty() ? next.element.title : text, next.element.tagName,
                                                      next.element.href.isEmpty() ? QString()
                                                                                  : u", "_s + next.element.href);
    } else if (next.checked || !next.message.isEmpty()) {
        summary << u"Next page: %1"_s.arg(next.message);
    }
    // Reveal links are counted only when the preview looked for them and the template has a toggle
    // pattern.
    if (preview.revealChecked && !state.PhoneTogglePattern.isEmpty())
        summary << u"Phone reveal: %1 links."_s.arg(preview.revealLinks.size());
    if (!preview.leftOut.isEmpty()) {
        // Why a record can be missing or hold the next one's values.
        constexpr qsizetype Named = 3;
        QStringList named;
        // At most Named texts are named; with 5 left out, three are named and "and 2 more"
        // follows.
        for (qsizetype i = 0; i < preview.leftOut.size() && i < Named; ++i) {
            const LeftOutPreview &left = preview.leftOut[i];
            // A record number of 0 or less marks a text outside every record.
            named << u"%1 %2 \"%3\""_s.arg(left.record > 0 ? u"in record %1:"_s.arg(left.record)
                                                           : u"outside the records:"_s,
                                           left.element.label, left.element.text);
        }
        if (preview.leftOut.size() > Named)
            named << u"and %1 more"_s.arg(preview.leftOut.size() - Named);
        const qsizetype n = preview.leftOut.size();
        summary << u"Left out of the page text: the %1 of %2 longer than %3 characters, which no label finds (%4)."_s
                       .arg(n == 1 ? u"text"_s : u"texts"_s, n == 1 ? u"1 element"_s : u"%1 elements"_s.arg(n))
                       .arg(PageTextLineMax)
                       .arg(named.join(u"; "_s));
    }
    return summary.join(u' ');
}

} // namespace harvexa
