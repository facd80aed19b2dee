#pragma once
// The results grid's cells whose whole text is a web or mail address (an
// e-mail address counts as one) are drawn as links, and a click on the text
// hands the cell's text to the window; a click on a check box stays the check
// box's. The row that has the keyboard focus wears a frame that can be seen.

#include <QStyledItemDelegate>
#include <QUrl>

#include <functional>

namespace harvexa {

class LinkDelegate : public QStyledItemDelegate
{
public:
    LinkDelegate(std::function<void(const QString &)> open, QObject *parent);

    static bool isLinkText(const QString &text);
    // The address a link text opens: "mailto:" for an e-mail address.
    static QUrl addressOf(const QString &text);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    std::function<void(const QString &)> m_open;
};

} // namespace harvexa
