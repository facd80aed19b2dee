#include "app/linkdelegate.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QUrl>

namespace harvexa {

using namespace Qt::StringLiterals;

LinkDelegate::LinkDelegate(std::function<void(const QString &)> open, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_open(std::move(open))
{}

namespace {

// A whole text that is one e-mail address, as an Emails field leaves it.
bool isEmailAddress(const QString &text)
{
    static const QRegularExpression email(uR"(^\s*[^\s@:/<>"]+@[^\s@:/<>"]+\.[^\s@:/<>".]+\s*$)"_s);
    return email.match(text).hasMatch();
}

} // namespace

bool LinkDelegate::isLinkText(const QString &text)
{
    // The whole text, one word: a web address with its host, a "www." host, a
    // mail link or an e-mail address. A text that only mentions an address is no link.
    static const QRegularExpression address(
        uR"(^\s*(?:https?://[^\s/?#@]+(?:[/?#]\S*)?|www\.[^\s/?#.]+\.[^\s/?#]+(?:[/?#]\S*)?|mailto:[^\s@]+@[^\s@]+)\s*$)"_s,
        QRegularExpression::CaseInsensitiveOption);
    return (address.match(text).hasMatch() || isEmailAddress(text)) && addressOf(text).isValid();
}

QUrl LinkDelegate::addressOf(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (isEmailAddress(trimmed))
        return QUrl(u"mailto:"_s + trimmed, QUrl::StrictMode);
    return QUrl::fromUserInput(trimmed);
}

void LinkDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (isLinkText(option->text)) {
        option->font.setUnderline(true);
        option->palette.setColor(QPalette::Text, QColor(0x0b, 0x4f, 0xc8));
    }
}

void LinkDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    // The style's dotted focus rectangle is next to invisible: the current row
    // gets a frame in the focus colour of the window's buttons, drawn cell by
    // cell (with all columns showing the focus, each cell of the row has it).
    if (!(option.state & QStyle::State_HasFocus) || !(option.state & QStyle::State_Active))
        return;
    const QRect cell = option.rect;
    constexpr int Pen = 2;
    const QColor focus(0x1c, 0x64, 0xd8);
    painter->save();
    painter->fillRect(QRect(cell.left(), cell.top(), cell.width(), Pen), focus);
    painter->fillRect(QRect(cell.left(), cell.bottom() - Pen + 1, cell.width(), Pen), focus);
    if (index.column() == 0)
        painter->fillRect(QRect(cell.left(), cell.top(), Pen, cell.height()), focus);
    if (index.column() == index.model()->columnCount(index.parent()) - 1)
        painter->fillRect(QRect(cell.right() - Pen + 1, cell.top(), Pen, cell.height()), focus);
    painter->restore();
}

bool LinkDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                               const QModelIndex &index)
{
    if (QStyledItemDelegate::editorEvent(event, model, option, index))
        return true; // the check box took it
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    const QString text = index.data().toString();
    if (mouse->button() != Qt::LeftButton || !isLinkText(text))
        return false;
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget *widget = opt.widget;
    const QStyle *style = widget ? widget->style() : QApplication::style();
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
    if (!textRect.contains(mouse->position().toPoint()))
        return false;
    m_open(text);
    return true;
}

} // namespace harvexa
