/*
 * Shows a warning icon, the latest notices as plain selectable text, and a close button. addNotice
 * adds a notice and shows the bar; clear, which the close button also calls, hides the bar and
 * forgets every notice.
 */
#include "app/noticebar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>

namespace harvexa {

using namespace Qt::StringLiterals;

NoticeBar::NoticeBar(QWidget *parent) : QFrame(parent), m_text(new QLabel), m_close(new QToolButton)
{
    setObjectName(u"noticeBar"_s);
    setAccessibleName(u"Capture notices"_s);
    auto *icon = new QLabel;
    const int size = style()->pixelMetric(QStyle::PM_SmallIconSize);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(size, size));
    icon->setAlignment(Qt::AlignTop);
    m_text->setObjectName(u"noticeText"_s);
    m_text->setWordWrap(true);
    // The text is plain, so a notice holding markup is shown as written.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_close->setObjectName(u"noticeClose"_s);
    m_close->setAutoRaise(true);
    m_close->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    m_close->setToolTip(u"Close"_s);
    m_close->setAccessibleName(u"Close the notices"_s);
    connect(m_close, &QToolButton::clicked, this, &NoticeBar::clear);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 4, 4);
    layout->addWidget(icon);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_close, 0, Qt::AlignTop);
    // The bar starts hidden and appears with its first notice.
    hide();
}

void NoticeBar::addNotice(const QString &text)
{
    m_notices.append(text);
    // Counts the notices that fall before the shown ones. With five notices, earlier is 2: notices
    // 3 to 5 are listed under "(2 notices before these)". At zero or less, every notice is listed
    // with no count line.
    const qsizetype earlier = m_notices.size() - ShownNotices;
    QStringList lines = m_notices.mid(std::max<qsizetype>(earlier, 0));
    if (earlier == 1)
        lines.prepend(u"(1 notice before these)"_s);
    else if (earlier > 1)
        lines.prepend(u"(%1 notices before these)"_s.arg(earlier));
    // The whole text is rebuilt from m_notices each time.
    m_text->setText(lines.join(u'\n'));
    show();
}

void NoticeBar::clear()
{
    m_notices.clear();
    m_text->clear();
    hide();
}

} // namespace harvexa
