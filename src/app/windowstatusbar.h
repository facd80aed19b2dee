#pragma once
// The main window's status bar: five panels. Panel 1 holds the number of
// rows, panel 2 gives its place to a progress bar while a page downloads, and
// panel 4 (the wide one) tells the template's author or the next page's
// address. The window decides what goes where; this only keeps the panels.

#include <QStatusBar>

class QLabel;
class QProgressBar;
class QStackedWidget;

namespace harvexa {

class WindowStatusBar : public QStatusBar
{
    Q_OBJECT

public:
    static constexpr int PanelCount = 5;

    explicit WindowStatusBar(QWidget *parent = nullptr);

    // Panels 0 to 4; null for any other index.
    QLabel *panel(int index) const;
    QProgressBar *progressBar() const { return m_progress; }
    bool progressShown() const;

    void showEntries(int count);
    // A download shows an empty progress bar in panel 2 until it completes.
    void downloadBegin();
    void progressChange(int progress, int progressMax);
    void downloadComplete();

private:
    QLabel *m_panels[PanelCount] = {};
    QStackedWidget *m_panel2 = nullptr;
    QProgressBar *m_progress = nullptr;
};

} // namespace harvexa
