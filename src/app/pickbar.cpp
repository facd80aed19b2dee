/*
 * A hidden frame holding a caption, an editable proposal, a hit count, and Accept and Cancel
 * buttons; propose() shows it and focuses the text, while Accept, Enter, Cancel and Esc hide it
 * again. accepted and cancelled are emitted only when the bar was shown, so a repeated Cancel or
 * Enter says nothing. An event filter on the editable text and both buttons turns a plain Esc into
 * Cancel.
 */
#include "app/pickbar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace harvexa {

using namespace Qt::StringLiterals;

PickBar::PickBar(QWidget *parent) : QFrame(parent)
{
    setObjectName(u"tplPick"_s);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 4, 10, 4);
    m_caption = new QLabel;
    m_caption->setObjectName(u"tplPickCaption"_s);
    m_text = new QLineEdit;
    m_text->setObjectName(u"tplPickText"_s);
    m_text->setAccessibleName(u"Proposed label"_s);
    connect(m_text, &QLineEdit::textChanged, this, &PickBar::textChanged);
    connect(m_text, &QLineEdit::returnPressed, this, &PickBar::accept);
    m_hits = new QLabel;
    m_hits->setObjectName(u"tplPickHits"_s);
    auto *accept = new QPushButton(u"Accept"_s);
    accept->setObjectName(u"btnPickAccept"_s);
    connect(accept, &QPushButton::clicked, this, &PickBar::accept);
    auto *cancel = new QPushButton(u"Cancel"_s);
    cancel->setObjectName(u"btnPickCancel"_s);
    connect(cancel, &QPushButton::clicked, this, &PickBar::cancel);
    layout->addWidget(m_caption);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_hits);
    layout->addWidget(accept);
    layout->addWidget(cancel);
    // The filter sits on each focusable control, so Esc works whichever of them has focus.
    for (QWidget *control : QList<QWidget *>{m_text, accept, cancel})
        control->installEventFilter(this);
    hide();
}

void PickBar::propose(const QString &caption, const QString &text)
{
    m_caption->setText(caption);
    m_text->setText(text);
    show();
    m_text->setFocus();
}

void PickBar::showHits(const QString &hits)
{
    m_hits->setText(hits);
}

QString PickBar::text() const
{
    return m_text->text();
}

void PickBar::cancel()
{
    // Read before hide(), which changes it.
    const bool shown = !isHidden();
    hide();
    if (shown)
        Q_EMIT cancelled();
}

void PickBar::accept()
{
    if (isHidden())
        return;
    hide();
    Q_EMIT accepted(m_text->text());
}

bool PickBar::eventFilter(QObject *watched, QEvent *event)
{
    // Esc with any modifier is left to others.
    const bool escape = (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)
                        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape
                        && static_cast<QKeyEvent *>(event)->modifiers() == Qt::NoModifier;
    if (!escape)
        return QFrame::eventFilter(watched, event);
    // Accepting the ShortcutOverride keeps the key from being taken as a shortcut, so it arrives
    // as a KeyPress; only that KeyPress cancels, so one Esc cancels once.
    event->accept();
    if (event->type() == QEvent::KeyPress)
        cancel();
    return true;
}

} // namespace harvexa
