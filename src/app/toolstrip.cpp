/*
 * Paints the tab strips and builds their fixed-size buttons. The strip is painted as a
 * white-to-light-blue gradient with a line along its bottom edge. On the right it draws the
 * program's mark, with the product name above the product title. The mark is drawn only when it
 * fits to the right of the room kept for the buttons. StripButton gives every button a name, a
 * caption, an optional 24 px icon and an accessible name made from its caption.
 */
#include "app/toolstrip.h"

#include "app/appinfo.h"

#include <QPainter>
#include <QToolButton>

namespace harvexa {

using namespace Qt::StringLiterals;

ToolStrip::ToolStrip(const QString &name, int rightMargin, QWidget *parent)
    : QFrame(parent)
    , m_rightMargin(rightMargin)
    , m_mark(u":/images/harvexa.png"_s)
{
    setObjectName(name);
}

void ToolStrip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(0xff, 0xff, 0xff));
    g.setColorAt(1, QColor(0xdd, 0xe8, 0xf7));
    p.fillRect(rect(), g);
    p.setPen(QColor(0x9d, 0xb3, 0xd6));
    p.drawLine(0, height() - 1, width(), height() - 1);

    QFont big = font();
    big.setBold(true);
    big.setPixelSize(17);
    QFont small = font();
    small.setPixelSize(11);
    // The column is as wide as the wider of the two lines, so neither line gets cut.
    const int textWidth = std::max(QFontMetrics(big).horizontalAdvance(ProductName),
                                   QFontMetrics(small).horizontalAdvance(ProductTitle()));
    const int markSize = 36;
    // The mark, an 8 px gap and the text are placed flush against the reserved right margin. For
    // example, a width of 1000 with a margin of 100 and text 150 wide gives 1000 - 100 - 150 - 36
    // - 8 = 706.
    const int left = width() - m_rightMargin - textWidth - markSize - 8;
    if (left < 560)
        return; // the buttons need the room
    // The drawing is measured from the bottom of the strip, so it stays in the 60 px button row. A
    // 60 px strip puts it at 12; a 90 px strip that also holds the URL bar puts it at 42.
    const int top = height() - Height + 12;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(QRect(left, top, markSize, markSize), m_mark);
    p.setFont(big);
    p.setPen(QColor(0x12, 0x3f, 0x8c));
    // The name takes a 22 px line just above the mark's top, and the title takes a 16 px line
    // starting 20 px lower.
    p.drawText(QRect(left + markSize + 8, top - 2, textWidth, 22), Qt::AlignLeft | Qt::AlignVCenter, ProductName);
    p.setFont(small);
    p.setPen(QColor(0x4a, 0x5d, 0x80));
    p.drawText(QRect(left + markSize + 8, top + 20, textWidth, 16), Qt::AlignLeft | Qt::AlignVCenter, ProductTitle());
}

QToolButton *StripButton(const QString &name, const QString &caption, const QString &icon, QSize size)
{
    auto *button = new QToolButton;
    button->setObjectName(name);
    button->setText(caption);
    // Screen readers say the caption without its blanks and dots; a button
    // that shows only its icon is named by whoever makes it.
    QString spoken = caption.trimmed();
    // "Save As..." is spoken as "Save As". Only dots at the end are cut, and only after the blanks
    // are trimmed.
    while (spoken.endsWith(u'.'))
        spoken.chop(1);
    button->setAccessibleName(spoken);
    if (!icon.isEmpty()) {
        button->setIcon(QIcon(icon));
        button->setIconSize(QSize(24, 24));
    }
    // A button without a caption shows its icon alone, so its accessible name ends up empty unless
    // the caller sets one.
    button->setToolButtonStyle(caption.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    button->setFixedSize(size);
    return button;
}

} // namespace harvexa
