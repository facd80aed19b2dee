#pragma once
// The main window's status bar: five panels. Panel 1 holds the number of
// rows, panel 2 gives its place to a progress bar while a page downloads, and
// panel 4 (the wide one) tells the template's author or names the page. The
// window decides what goes where; this keeps the panels, and keeps panel 4
// naming the page the browser shows once a capture has turned a page.

#include <QStatusBar>

class QLabel;
class QProgressBar;
class QStackedWidget;

namespace harvexa {

// How long a line such as "... is not an address." stays in the status bar.
inline constexpr int StatusMessageMs = 10000;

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
    // Panel 0, while a capture holds for its title captions: a link to the
    // Quick capture preference (preferencesRequested), which spares the wait.
    void showQuickCaptureHint(bool shown);
    // Panel 4: a note such as the template's author, until a page turn.
    void showNote(const QString &text);
    // Panel 4: the address a capture turned the page to; from then on the
    // panel follows every page the browser shows (pageShown), error pages too.
    void showNextPageAddress(const QString &address);
    void pageShown(const QUrl &url);
    // A download shows an empty progress bar in panel 2 until it completes.
    void downloadBegin();
    void progressChange(int progress, int progressMax);
    void downloadComplete();

Q_SIGNALS:
    void preferencesRequested();

private:
    QLabel *m_panels[PanelCount] = {};
    QStackedWidget *m_progressStack = nullptr;
    QProgressBar *m_progress = nullptr;
    bool m_namesPage = false;
};

} // namespace harvexa
