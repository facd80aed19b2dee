#pragma once
// The Template tab's preview as a table model: a row per record of the page
// as a capture would cut it. The first column gives the record's number and
// what keeps it from the grid (a duplicate, empty, texts too long for the
// page text, with those texts in its tip); then each field's value, its parts
// apart as the grid shows them, or, in grey italics, why it is empty. A
// value found but not shaped as the template says is orange; a record the
// grid would refuse is shaded.
//
//   PreviewModel model;
//   model.show(preview, state);
//   label->setText(PreviewSummary(preview, state, pageRead));

#include "workbench/preview.h"

#include <QAbstractTableModel>
#include <QStringList>

namespace harvexa {

struct TemplateState;

class PreviewModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // A field cell's PreviewReason code, empty when the value is as the template shapes it.
    static constexpr int ReasonRole = Qt::UserRole;

    explicit PreviewModel(QObject *parent = nullptr);

    // Shows `preview`, worked out with `state`.
    void show(const PagePreview &preview, const TemplateState &state);
    const PagePreview &preview() const { return m_preview; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QVariant recordData(const RecordPreview &record, int role) const;
    QVariant fieldData(const FieldPreview &field, int fieldIndex, int role) const;

    PagePreview m_preview;
    QStringList m_labels; // the template's field labels: the column captions
    QStringList m_formulas; // and formulas, in field order
};

// The line above the preview: how many records and new rows (or why there are
// none), the next-page element the rule would click, the phone-reveal links,
// and the texts the page text left out. `pageRead`: the page's text has been read.
QString PreviewSummary(const PagePreview &preview, const TemplateState &state, bool pageRead);

} // namespace harvexa
