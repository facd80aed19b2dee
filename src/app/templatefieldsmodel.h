#pragma once
// The Template tab's fields table as a model over the open template's
// fields: a row per field (one grid column each), its label and formula as
// text, its five flags as check boxes. Every change is an edit of the
// TemplateDocument; a template opened anew resets the model.
//
//   TemplateFieldsModel fields(document);
//   view->setModel(&fields);
//   fields.setField(fields.rowCount(), FieldSpec{});   // a new last field

#include <QAbstractTableModel>

namespace harvexa {

struct FieldSpec;
class TemplateDocument;

class TemplateFieldsModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column {
        LabelColumn,
        FormulaColumn,
        MultipleColumn,
        EmailsColumn,
        HttpsColumn,
        PhonesColumn,
        CapitalizedColumn,
        ColumnCount
    };

    explicit TemplateFieldsModel(TemplateDocument &document, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Puts `field` in row `row`; row == rowCount() adds it after the last.
    void setField(int row, const FieldSpec &field);
    void removeField(int row);
    // Moves the field in row `row` to row `to`; false when either is out of range.
    bool moveField(int row, int to);

private:
    TemplateDocument &m_document;
};

} // namespace harvexa
