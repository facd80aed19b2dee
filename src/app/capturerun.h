#pragma once
// One capture, and in auto mode the run of captures page after page: reveal
// hidden phone numbers, read the page text, cut it into records, add the new
// ones to the result rows, then find and click the next-page element and go on.
//
// The run does not know whether a window or a headless batch drives it: all
// feedback (title effects, message boxes, status panels, the debug memo) and
// every wait goes through CaptureUi. The window implements it with its caption
// effects and dialogs; batch mode with plain event-loop waits and stderr.

#include "browser/htmlengine.h"
#include "capture/extraction.h"

#include <QString>
#include <QUrl>

namespace harvexa {

class ResultRows;
struct TemplateState;

class CaptureUi : public ExtractionHost
{
public:
    // The scrolling caption before a page is read (window: about 2.5 s of title
    // animation; batch: its settle wait). Pumps the event loop.
    virtual void scrollcaption(const QString &text) = 0;
    // One short caption effect: pumps the event loop about 50 ms, or about
    // 100 ms while the engine is not complete, showing the text only then.
    virtual void FlashCaption(const QString &text) = 0;
    // Announces that the page is about to be read: the window scrolls and
    // flashes its caption; batch mode waits its settle time.
    virtual void beforePageRead()
    {
        scrollcaption(QStringLiteral("Harvexa collecting  D.A.T.A..."));
        FlashCaption(QStringLiteral("Writing records to grid..."));
    }
    // Shows the title and the number of rows.
    virtual void displaycount() = 0;
    // Shows the wait window with message and returns when the engine reports
    // the page complete. Batch mode throws when its page timeout passes.
    virtual void WaitForPageToLoad(const QString &message) = 0;
    // The auto-mode switch, read again after every page.
    virtual bool autoMode() const = 0;
    // A plain message box (window) or a line on stderr (batch).
    virtual void showMessage(const QString &text) = 0;
    // One line appended to the debug memo.
    virtual void debugLine(const QString & /*line*/) {}
    // The fifth status panel: the address of the link that turned the page.
    virtual void showNextPageAddress(const QString & /*address*/) {}
    // The Capture button and the busy cursor while a run works.
    virtual void setCaptureEnabled(bool /*enabled*/) {}
    virtual bool busy() const { return false; }
    virtual void setBusy(bool /*busy*/) {}
    // The end of a run: the title goes back to "Harvexa Extractor " + version.
    virtual void restoreTitle() {}
    // Called after each page is captured, before the page turn.
    virtual void pageCaptured(int /*pageNumber*/, const QUrl & /*address*/, const CaptureTally & /*tally*/) {}
};

// A page that did not complete within the time a headless run allows. Unlike
// engine errors, which the phone reveal passes over, it ends the whole run.
class PageTimeout : public UserError
{
public:
    using UserError::UserError;
};

// Why a run ended.
enum class RunEnd { NoTemplate, NoNextPage, AutoModeOff, PageLimit, RepeatedPage, Timeout, Error };

inline const QString NoTemplateMessage = QStringLiteral("Open a QXT extraction template first!");

struct RunResult
{
    RunEnd end = RunEnd::NoNextPage;
    int pages = 0;
    int added = 0;
    QString error;   // the message when end == Error
};

class CaptureRun
{
public:
    CaptureRun(HtmlEngine &engine, const TemplateState &state, ResultRows &rows, CaptureUi &ui);

    // A limit on the pages captured in one run; 0 means none.
    void setPageLimit(int pages) { m_pageLimit = pages; }
    // Ends the run when a page's address and page text repeat one already
    // captured in it (a next link that leads back to an earlier page).
    void setStopOnRepeatedPage(bool stop) { m_stopOnRepeat = stop; }

    // The Capture button: waits for the page, then runs btnNewCaptureClick.
    RunResult btncaptureClick();
    // One capture and, in auto mode, the rest of the run. Errors that end the
    // run come back in the result (end == Error) after the final clean-up.
    RunResult btnNewCaptureClick();

    // Clicks every link whose text equals an item of the toggle list, waiting after each.
    void CheckToggleTel(const QString &pattern);
    // Finds the bottom-most element matching the next-page rule, clicks it and
    // waits for the page. False when nothing matched or pattern is empty.
    bool TurnToNextPage(const QString &pattern, const QString &type);

private:
    HtmlEngine &m_engine;
    const TemplateState &m_state;
    ResultRows &m_rows;
    CaptureUi &m_ui;
    int m_pageLimit = 0;
    bool m_stopOnRepeat = false;
};

// The per-element test of the next-page search, on a snapshot of the element.
bool ElementMatchesPattern(const QString &alternative, const ElementInfo &element, const QString &type);

} // namespace harvexa
