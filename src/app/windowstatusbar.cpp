/*
 * Builds the main window's status bar from five label panels: a Quick capture link, the entry
 * count, a slot shared with a progress bar, a panel with no other use here, and a stretching note
 * panel. Panel 2 and the progress bar sit in one stacked widget. downloadBegin shows the bar,
 * downloadComplete swaps back to the panel, and progressChange moves the bar in between. The note
 * panel shows either a plain note or a next-page address. While it shows an address, pageShown
 * replaces that address with the address of each page shown.
 */
#include "app/windowstatusbar.h"

#include "results/resultrows.h"

#include <QLabel>
#include <QProgressBar>
#include <QStackedWidget>
#include <QUrl>

namespace harvexa {

using namespace Qt::StringLiterals;

WindowStatusBar::WindowStatusBar(QWidget *parent) : QStatusBar(parent)
{
    setObjectName(u"sb"_s);
    // A width of 0 leaves the last panel free to grow. It is added below with stretch factor 1, so
    // it takes all the room the fixed panels leave.
    const int widths[PanelCount] = {150, 100, 50, 50, 0};
    for (int i = 0; i < PanelCount; ++i) {
        m_panels[i] = new QLabel;
        m_panels[i]->setObjectName(u"sbPanel%1"_s.arg(i));
        if (widths[i] > 0)
            m_panels[i]->setFixedWidth(widths[i]);
    }
    m_panels[1]->setAlignment(Qt::AlignCenter);
    m_panels[0]->setTextFormat(Qt::RichText);
    // A click on the Quick capture link in panel 0 emits preferencesRequested.
    connect(m_panels[0], &QLabel::linkActivated, this, &WindowStatusBar::preferencesRequested);
    // The author comes from the template file as written: markup in it is
    // text, not a page in the status bar.
    m_panels[4]->setTextFormat(Qt::PlainText);
    // Text in the author panel can be selected with the mouse but cannot be edited or followed as
    // a link.
    m_panels[4]->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_progress = new QProgressBar;
    m_progress->setObjectName(u"sbProgress"_s);
    // The bar starts at 0 of 100 until progressChange gives it a real maximum.
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    // The progress bar and panel 2 share one 50 px slot; exactly one of them shows at a time.
    m_progressStack = new QStackedWidget;
    m_progressStack->setObjectName(u"sbPanel2Stack"_s);
    m_progressStack->setFixedWidth(widths[2]);
    m_progressStack->addWidget(m_progress);
    m_progressStack->addWidget(m_panels[2]);
    m_progressStack->setCurrentWidget(m_progress);

    addWidget(m_panels[0]);
    addWidget(m_panels[1]);
    addWidget(m_progressStack);
    addWidget(m_panels[3]);
    addWidget(m_panels[4], 1);
}

QLabel *WindowStatusBar::panel(int index) const
{
    // An index outside 0 to PanelCount - 1 gives null rather than reading past the array.
    return index >= 0 && index < PanelCount ? m_panels[index] : nullptr;
}

bool WindowStatusBar::progressShown() const
{
    return m_progressStack->currentWidget() == m_progress;
}

void WindowStatusBar::showEntries(int count)
{
    m_panels[1]->setText(ResultRows::entriesText(count));
}

void WindowStatusBar::showQuickCaptureHint(bool shown)
{
    QLabel *panel = m_panels[0];
    if (!shown) {
        // Hiding the hint also clears its tooltip, so hovering the empty panel shows nothing.
        panel->clear();
        panel->setToolTip(QString());
        return;
    }
    // A first capture is the first time the captions' pause shows; here is
    // where a user looking for speed finds the preference.
    panel->setText(u"<a href=\"preferences\">Quick capture…</a>"_s);
    panel->setToolTip(u"Each page of this capture waits 2.5 seconds for every title caption (5 seconds with phone "
                      "numbers to reveal). Quick capture, in File › Preferences, shows them without waiting."_s);
}

void WindowStatusBar::showNote(const QString &text)
{
    // A note stops the panel following the pages shown, so a later page load does not overwrite
    // it.
    m_namesPage = false;
    m_panels[4]->setText(text);
}

void WindowStatusBar::showNextPageAddress(const QString &address)
{
    m_namesPage = true;
    m_panels[4]->setText(address);
}

void WindowStatusBar::pageShown(const QUrl &url)
{
    // Only an address shown by showNextPageAddress is replaced, and an empty URL never replaces
    // it.
    if (m_namesPage && !url.isEmpty())
        m_panels[4]->setText(url.toString());
}

void WindowStatusBar::downloadBegin()
{
    m_panels[2]->clear();
    // Clearing panel 2 before showing the bar means the old text does not reappear when the
    // download completes.
    m_progressStack->setCurrentWidget(m_progress);
}

void WindowStatusBar::progressChange(int progress, int progressMax)
{
    // A maximum of 0 says nothing; a negative one cannot make a scale.
    if (progressMax <= 0)
        return;
    // The scale follows the reported maximum. A value outside it shows as empty, so (150, 100)
    // gives 0, not a full bar.
    m_progress->setRange(0, progressMax);
    m_progress->setValue(progress < 0 || progress > progressMax ? 0 : progress);
}

void WindowStatusBar::downloadComplete()
{
    m_progress->setValue(0);
    // The bar is reset to 0 before it is hidden, so the next download starts from empty.
    m_progressStack->setCurrentWidget(m_panels[2]);
    m_panels[2]->setText(u"   "_s);
}

} // namespace harvexa
