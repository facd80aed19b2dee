/*
 * Presents the open template's fields as table rows, with the label and formula as editable text
 * and the five flags as check boxes. The model keeps no copy: every read goes to the document's
 * content, and every write is one TemplateDocument::edit bracketed by the Qt row signals that the
 * change needs. Only opened resets the model; changes made through its own methods report
 * themselves.
 */
#include "app/templatefieldsmodel.h"

#include "app/templatedocument.h"

namespace harvexa {

using namespace Qt::StringLiterals;

namespace {

// Indexed by column. The label and formula columns have no flag, so their slots are null, and
// isFlag guards every use.
constexpr bool FieldSpec::*FlagOf[] = {nullptr,
                                       nullptr,
                                       &FieldSpec::Multiple,
                                       &FieldSpec::Emails,
                                       &FieldSpec::HTTPs,
                                       &FieldSpec::Phones,
                                       &FieldSpec::Capitalized};

bool isFlag(int column)
{
    return column >= TemplateFieldsModel::MultipleColumn && column < TemplateFieldsModel::ColumnCount;
}

} // namespace

TemplateFieldsModel::TemplateFieldsModel(TemplateDocument &document, QObject *parent)
    : QAbstractTableModel(parent)
    , m_document(document)
{
    // A newly opened template can have any number of rows, so views are reset rather than told
    // what changed.
    connect(&m_document, &TemplateDocument::opened, this, [this] {
        beginResetModel();
        endResetModel();
    });
}

int TemplateFieldsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_document.content().state.Fields.size());
}

int TemplateFieldsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TemplateFieldsModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const FieldSpec &field = m_document.content().state.Fields[index.row()];
    if (isFlag(index.column()))
        return role == Qt::CheckStateRole ? QVariant(field.*FlagOf[index.column()] ? Qt::Checked : Qt::Unchecked)
                                          : QVariant();
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    return index.column() == LabelColumn ? field.Label : field.Formula;
}

bool TemplateFieldsModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return false;
    const int column = index.column();
    const bool flag = isFlag(column);
    // Flag columns accept only CheckStateRole and text columns only EditRole; any other role is
    // refused.
    if (flag ? role != Qt::CheckStateRole : role != Qt::EditRole)
        return false;
    FieldSpec field = m_document.content().state.Fields[index.row()];
    if (flag)
        field.*FlagOf[column] = static_cast<Qt::CheckState>(value.toInt()) == Qt::Checked;
    else
        (column == LabelColumn ? field.Label : field.Formula) = value.toString();
    // An edit that leaves the field as it was returns true without editing, so the template is not
    // marked modified.
    if (field == m_document.content().state.Fields[index.row()])
        return true;
    setField(index.row(), field);
    return true;
}

Qt::ItemFlags TemplateFieldsModel::flags(const QModelIndex &index) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return Qt::NoItemFlags;
    const Qt::ItemFlags common = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return common | (isFlag(index.column()) ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable);
}

QVariant TemplateFieldsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    static const char16_t *const captions[]
        = {u"Caption (label)", u"Formula", u"Multiple", u"Emails", u"HTTPs", u"Phones", u"Capitalized"};
    return section >= 0 && section < ColumnCount ? QString::fromUtf16(captions[section]) : QVariant();
}

void TemplateFieldsModel::setField(int row, const FieldSpec &field)
{
    // The row may equal rowCount(), which appends. With 3 fields, row 3 adds a fourth, and row 4
    // is ignored.
    if (row < 0 || row > rowCount())
        return;
    if (row == rowCount()) {
        // The begin/end pair must wrap the edit, so views hear of the new row before the list
        // grows and again after.
        beginInsertRows({}, row, row);
        m_document.edit([&](TemplateContent &content) { content.state.Fields.append(field); });
        endInsertRows();
        return;
    }
    m_document.edit([&](TemplateContent &content) { content.state.Fields[row] = field; });
    Q_EMIT dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

void TemplateFieldsModel::removeField(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    beginRemoveRows({}, row, row);
    m_document.edit([&](TemplateContent &content) { content.state.Fields.removeAt(row); });
    endRemoveRows();
}

bool TemplateFieldsModel::moveField(int row, int to)
{
    if (row < 0 || to < 0 || row >= rowCount() || to >= rowCount() || row == to)
        return false;
    // Qt takes the destination as the row, in the old numbering, that the moved row goes before.
    // Moving row 1 to row 3 passes 4; moving row 3 to row 1 passes 1.
    beginMoveRows({}, row, row, {}, to > row ? to + 1 : to);
    m_document.edit([&](TemplateContent &content) { content.state.Fields.move(row, to); });
    endMoveRows();
    return true;
}

} // namespace harvexa
