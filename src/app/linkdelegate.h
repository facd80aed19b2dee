#pragma once
// The results grid's cells whose whole text is a web or mail address are
// drawn as links, and a click on the text hands the address to the window; a
// click on a check box stays the check box's.

#include <QStyledItemDelegate>

#include <functional>

namespace harvexa {

class LinkDelegate : public QStyledItemDelegate
{
public:
    LinkDelegate(std::function<void(const QString &)> open, QObject *parent);

    static bool isLinkText(const QString &text);

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    std::function<void(const QString &)> m_open;
};

} // namespace harvexa
