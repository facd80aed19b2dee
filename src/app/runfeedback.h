#pragma once
// What the window shows of a capture run while it goes on: the title
// effects, the wait window, the busy cursor, the row count and a page's
// notices, and, at its end, why it ended. It only shows: the run goes on
// whatever is shown, and nothing here waits for the user (a modal loop in a
// run's signal would hold the run, and its page timeout, meanwhile).
//
//   RunFeedback feedback(window, statusBar, notices, browsing);
//   connect(controller, &CaptureController::runStarting, &feedback, &RunFeedback::watch);

#include <QObject>
#include <QString>

namespace harvexa {

class BrowsingTab;
class CaptureRun;
class NoticeBar;
class TQuenAddonPage;
class WindowStatusBar;

class RunFeedback : public QObject
{
    Q_OBJECT

public:
    RunFeedback(TQuenAddonPage &window, WindowStatusBar &statusBar, NoticeBar &notices, BrowsingTab &browsing);

    // Follows `run` from its start to its end.
    void watch(CaptureRun *run);

private:
    TQuenAddonPage &m_window;
    WindowStatusBar &m_statusBar;
    NoticeBar &m_notices;
    BrowsingTab &m_browsing;
    bool m_busyBeforeRun = false;
};

} // namespace harvexa
