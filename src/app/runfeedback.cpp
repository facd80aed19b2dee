#include "app/runfeedback.h"

#include "app/browsingtab.h"
#include "app/mainwindow.h"
#include "app/noticebar.h"
#include "app/windowstatusbar.h"
#include "capture/extraction.h"
#include "run/capturerun.h"
#include "workbench/preview.h"

#include <memory>

namespace harvexa {

using namespace Qt::StringLiterals;

namespace {

// What the window says of a page the run captured without finding a record
// that holds a value, and why, as the preview and --check tell it.
QString NothingFoundMessage(const CaptureRun &run, const QUrl &address)
{
    PreviewInput input;
    input.pageText = run.lastPageText();
    input.page = address;
    const QString reason = NoRecordsReason(PreviewPage(input, run.snapshot()));
    return reason.isEmpty() ? NothingFoundText : NothingFoundText + u' ' + reason;
}

// What the notice bar says of a page on which a label or formula failed in
// some records: how many, and the first failure.
QString PageFailureNotice(int page, const CaptureTally &tally)
{
    return u"Page %1: %2 A label or formula failed in %3 of the page's %4 records; in record %5: %6"_s.arg(
        QString::number(page), TemplateErrorMessage, QString::number(tally.failed), QString::number(tally.records),
        QString::number(tally.firstFailedRecord), tally.firstFailure);
}

// What the notice bar says of a page some of whose detail pages did not load.
QString DetailFailureNotice(int page, const CaptureTally &tally)
{
    return u"Page %1: %2 of its %3 detail pages did not load; their rows have empty detail cells. First: %4"_s.arg(
        QString::number(page), QString::number(tally.detailsFailed), QString::number(tally.details),
        tally.firstDetailFailure);
}

} // namespace

RunFeedback::RunFeedback(TQuenAddonPage &window, WindowStatusBar &statusBar, NoticeBar &notices, BrowsingTab &browsing)
    : m_window(window)
    , m_statusBar(statusBar)
    , m_notices(notices)
    , m_browsing(browsing)
{}

void RunFeedback::watch(CaptureRun *run)
{
    TQuenAddonPage &window = m_window;
    m_busyBeforeRun = window.busy();
    window.setBusy(true);
    window.setCaptureEnabled(false);
    m_notices.clear();
    connect(run, &CaptureRun::caption, this, [&window](const QString &text, CaptureRun::Caption effect) {
        if (effect == CaptureRun::Caption::Scroll)
            window.scrollCaption(text);
        else
            window.flashCaption(text);
    });
    connect(run, &CaptureRun::waitStarted, this, [&window](const QString &message) { window.showWaitWindow(message); });
    connect(run, &CaptureRun::waitEnded, this, [&window] { window.endWaitWindow(); });
    connect(run, &CaptureRun::message, this, [&window](const QString &text) { window.showMessageLater(text); });
    connect(run, &CaptureRun::debugLine, this, [&window](const QString &line) { window.debugLine(line); });
    connect(run, &CaptureRun::nextPageAddress, this,
            [&window](const QString &address) { window.showNextPageAddress(address); });
    // Every page starts busy: the engine's events of a page turn clear the cursor.
    // The Quick capture hint once the run is on a page: a run that cannot start
    // (no template) says so without it.
    connect(run, &CaptureRun::pageStarted, this, [this, run] {
        m_window.setBusy(true);
        m_statusBar.showQuickCaptureHint(run->options().captionMs > 0);
    });
    // A page that gives no record says why; a run that found nothing on any
    // page says so at its end.
    auto nothingFound = std::make_shared<QString>();
    auto foundSome = std::make_shared<bool>(false);
    connect(run, &CaptureRun::detailsProgress, this,
            [this](int done, int total) { m_statusBar.showMessage(DetailsProgressText(done, total)); });
    connect(run, &CaptureRun::pageCaptured, this,
            [this, run, nothingFound, foundSome](int page, const QUrl &address, const CaptureTally &tally) {
        m_window.showRowCount();
        if (tally.failed > 0)
            m_notices.addNotice(PageFailureNotice(page, tally));
        if (tally.detailsFailed > 0)
            m_notices.addNotice(DetailFailureNotice(page, tally));
        if (tally.details > 0)
            m_statusBar.clearMessage();
        if (tally.withValue > 0) {
            *foundSome = true;
            return;
        }
        *nothingFound = NothingFoundMessage(*run, address);
        m_statusBar.showMessage(*nothingFound, StatusMessageMs);
    });
    connect(&m_browsing, &BrowsingTab::autoModeChanged, run, &CaptureRun::setAutoMode);
    connect(run, &CaptureRun::finished, this, [this, nothingFound, foundSome](const RunResult &result) {
        TQuenAddonPage &window = m_window;
        window.endWaitWindow();
        // However the run ended, the window is left ready for the next one.
        window.restoreTitle();
        window.setCaptureEnabled(true);
        m_statusBar.showQuickCaptureHint(false);
        window.setBusy(m_busyBeforeRun);
        // A run given up or stopped while it waited for a page leaves that
        // page loading, and Capture disabled, for as long as its server holds it.
        if (result.end == RunEnd::Timeout || result.end == RunEnd::Stopped)
            window.giveUpPage();
        if (result.end == RunEnd::PageFailed)
            window.showMessageLater(u"This page did not load: %1 (%2)"_s.arg(
                result.error, result.failedPage.toDisplayString(QUrl::PreferLocalFile)));
        else if ((result.end == RunEnd::Error || result.end == RunEnd::Timeout) && !result.error.isEmpty())
            window.showMessageLater(result.error);
        else if (!*foundSome && !nothingFound->isEmpty())
            window.showMessageLater(*nothingFound);
    });
}

} // namespace harvexa
