#include "app/mainwindow.h"

#include "app/appinfo.h"
#include "app/browsingtab.h"
#include "app/capturecontroller.h"
#include "app/debugpanel.h"
#include "app/filedialogs.h"
#include "app/mainmenu.h"
#include "app/messagebox.h"
#include "app/noticebar.h"
#include "app/preferencesdialog.h"
#include "app/resultstab.h"
#include "app/runfeedback.h"
#include "app/splashscreen.h"
#include "app/templatedocument.h"
#include "app/templatetab.h"
#include "app/titleeffects.h"
#include "app/windowsession.h"
#include "app/windowstyle.h"
#include "browser/address.h"
#include "browser/waits.h"
#include "browser/webenginehtmlengine.h"
#include "capture/extraction.h"
#include "results/resultrows.h"
#include "template/templateloader.h"
#include "values/recordcleaner.h"
#include "workbench/preview.h"

#include <QCloseEvent>
#include <QDir>
#include <QStandardPaths>
#include <QShortcut>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cfenv>
#include <fenv.h>

// The resources live in a static library; nothing would pull them in otherwise.
static void initAppResources()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(app);
        return true;
    }();
    Q_UNUSED(registered);
}

namespace harvexa {

using namespace Qt::StringLiterals;

namespace {

// Chromium's code may raise floating-point exceptions the program must not trap on.
void maskFloatingPointExceptions()
{
#if defined(__GLIBC__)
    fedisableexcept(FE_ALL_EXCEPT);
#endif
    std::fesetround(FE_TONEAREST);
}

} // namespace

TQuenAddonPage::TQuenAddonPage(const WindowSetup &setup, QWidget *parent)
    : QMainWindow(parent)
    , m_settings(std::make_unique<WindowSettings>(setup.settingsFile))
    , m_programFolder(setup.programFolder)
    , m_commandLineTemplate(setup.templatePath)
    , m_rows(new ResultRows(QLocale(), this))
    , m_document(new TemplateDocument(this))
{
    m_sessionPath = setup.sessionJournal;
    initAppResources();
    if (!m_programFolder.isEmpty() && !m_programFolder.endsWith(u'/'))
        m_programFolder += u'/';

    setObjectName(u"QuenAddonPage"_s);
    setWindowIcon(QIcon(u":/images/harvexa.png"_s));
    setStyleSheet(WindowStyleSheet());

    m_menu = new MainMenu(*m_document, m_programFolder, *this, this);
    addToolBar(Qt::TopToolBarArea, m_menu);
    m_browsing = new BrowsingTab(*this);
    m_results = new ResultsTab(*m_rows, *m_document, *this);
    addActions(m_results->windowActions());
    m_template = new TemplateTab(*m_document, m_browsing->engine(), *m_rows, *this);
    m_tabs = new QTabWidget;
    m_tabs->setObjectName(u"PgC"_s);
    m_tabs->setIconSize(QSize(32, 32));
    m_tabs->setDocumentMode(false);
    m_tabs->addTab(m_browsing, QIcon(u":/images/tab-surf.png"_s), u"  S u r f  &&  C o l l e c t   "_s);
    m_tabs->addTab(m_results, QIcon(u":/images/tab-save.png"_s), u"   S e l e c t  &&  S a v e   "_s);
    m_tabs->addTab(m_template, u"   T e m p l a t e   "_s);
    // Read out letter by letter, the spaced captions would mean nothing.
    m_tabs->tabBar()->setAccessibleTabName(0, u"Surf & Collect"_s);
    m_tabs->tabBar()->setAccessibleTabName(1, u"Select & Save"_s);
    m_tabs->tabBar()->setAccessibleTabName(2, u"Template"_s);
    m_notices = new NoticeBar;
    auto *central = new QWidget;
    auto *centralLayout = new QVBoxLayout(central);
    centralLayout->setContentsMargins(0, 0, 0, 0);
    centralLayout->setSpacing(0);
    centralLayout->addWidget(m_notices);
    centralLayout->addWidget(m_tabs, 1);
    setCentralWidget(central);
    m_statusBar = new WindowStatusBar;
    setStatusBar(m_statusBar);
    m_debugPanel = new DebugPanel(this);
    addDockWidget(Qt::LeftDockWidgetArea, m_debugPanel);
    resizeDocks({m_debugPanel}, {200}, Qt::Horizontal);
    m_debugPanel->hide();
    buildOpenDialog();

    HtmlEngine *engine = &m_browsing->engine();
    connect(engine, &HtmlEngine::beforeNavigate, this, &TQuenAddonPage::navigationStarted);
    connect(engine, &HtmlEngine::navigateComplete, this, &TQuenAddonPage::navigationFinished);
    connect(engine, &HtmlEngine::downloadBegin, this, &TQuenAddonPage::downloadStarted);
    connect(engine, &HtmlEngine::downloadComplete, this, &TQuenAddonPage::downloadFinished);
    connect(engine, &HtmlEngine::downloadBegin, m_statusBar, &WindowStatusBar::downloadBegin);
    connect(engine, &HtmlEngine::downloadComplete, m_statusBar, &WindowStatusBar::downloadComplete);
    connect(engine, &HtmlEngine::progressChange, m_statusBar, &WindowStatusBar::progressChange);
    connect(engine, &HtmlEngine::navigateComplete, m_statusBar, &WindowStatusBar::pageShown);
    connect(engine, &HtmlEngine::documentComplete, m_statusBar, &WindowStatusBar::pageShown);
    connect(engine, &HtmlEngine::loadFailed, m_statusBar, [this, engine] { m_statusBar->pageShown(engine->url()); });
    const auto showStatus = [this](const QString &text) { m_statusBar->showMessage(text, StatusMessageMs); };
    connect(m_browsing, &BrowsingTab::statusMessage, m_statusBar, showStatus);
    connect(m_results, &ResultsTab::statusMessage, m_statusBar, showStatus);
    connect(m_results, &ResultsTab::entriesCounted, m_statusBar, &WindowStatusBar::showEntries);
    connect(m_browsing, &BrowsingTab::contextMenuAboutToShow, m_template, &TemplateTab::addPickEntries);
    connect(m_template, &TemplateTab::showRequested, this, [this] { m_tabs->setCurrentWidget(m_template); });
    connect(m_document, &TemplateDocument::changed, this, &TQuenAddonPage::templateChanged);
    // Ctrl+S saves the rows from the browsing and results tabs, and the
    // template on its own tab: one key, one meaning at a time.
    connect(m_tabs, &QTabWidget::currentChanged, this,
            [this] { m_results->setSaveKeyActive(m_tabs->currentWidget() != m_template); });
    connect(m_menu, &MainMenu::openClicked, this, command(this, &TQuenAddonPage::openTemplate));
    connect(m_menu, &MainMenu::closeClicked, this, command(this, &TQuenAddonPage::closeWindow));
    connect(m_menu, &MainMenu::preferencesClicked, this, command(this, &TQuenAddonPage::editPreferences));
    connect(m_statusBar, &WindowStatusBar::preferencesRequested, this, command(this, &TQuenAddonPage::editPreferences));
    connect(m_menu, &MainMenu::pageRequested, this, &TQuenAddonPage::navigate);
    connect(m_menu, &MainMenu::siteRequested, this, [this](const QString &address) {
        navigate(address);
        m_tabs->setCurrentIndex(0);
    });

    m_titleEffects = new TitleEffects(
        *this, [engine] { return engine->readyState() != HtmlEngine::Complete; }, [this] { return titleToRestore(); });
    m_capture = new CaptureController(*engine, *m_rows, *m_document, this);
    m_capture->setDetailEngines([] { return std::make_unique<WebEngineHtmlEngine>(); });
    m_runFeedback = new RunFeedback(*this, *m_statusBar, *m_notices, *m_browsing);
    m_runFeedback->setParent(this);
    connect(m_capture, &CaptureController::runStarting, m_runFeedback, &RunFeedback::watch);
    connect(m_browsing, &BrowsingTab::captureClicked, this, command(this, &TQuenAddonPage::capturePage));
    connect(m_browsing, &BrowsingTab::stopClicked, m_capture, &CaptureController::stop);
    connect(m_rows, &QAbstractItemModel::rowsInserted, this, [this] { m_unsavedRows = true; });
    connect(m_results, &ResultsTab::saved, this, [this] { m_unsavedRows = false; });
    auto *stop = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(stop, &QShortcut::activated, m_capture, &CaptureController::stop);

    // Where the user left it last time; the first time, centred, as large as
    // a 1366 x 768 screen holds it, with its frame (less on a smaller screen).
    if (!restoreGeometry(m_settings->windowGeometry())) {
        const QScreen *screen = QGuiApplication::primaryScreen();
        const QRect room = screen ? screen->availableGeometry() : QRect(QPoint(), FirstRunSize + WindowFrame);
        resize(FirstRunSize.boundedTo(room.size() - WindowFrame));
        move(room.center() - rect().center());
    }
    m_results->restoreSplitterState(m_settings->resultsSplitter());
    showRowCount();
}

TQuenAddonPage::~TQuenAddonPage()
{
    // Neither the page's signals nor a run's must reach a half-destroyed window.
    delete m_capture;
    engine().disconnect(this);
}

HtmlEngine &TQuenAddonPage::engine()
{
    return m_browsing->engine();
}

void TQuenAddonPage::buildOpenDialog()
{
    m_openDialog = new QFileDialog(this, u"Open a Harvexa (QXT file)"_s);
    m_openDialog->setObjectName(u"od"_s);
    // Qt's own until shown (see app/filedialogs.h): a test answers it unseen.
    m_openDialog->setOption(QFileDialog::DontUseNativeDialog);
    m_openDialog->setAcceptMode(QFileDialog::AcceptOpen);
    m_openDialog->setFileMode(QFileDialog::ExistingFile);
    m_openDialog->setNameFilter(u"*.qxt"_s);
    m_openDialog->setDefaultSuffix(u"qxt"_s);
}

// --- lifecycle ---------------------------------------------------------------

void TQuenAddonPage::startWhenReady()
{
    if (m_sessionPath.isEmpty()) {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QDir().mkpath(folder);
        m_sessionPath = folder + u"/session.journal"_s;
    }
    waitForPageLoad(u"Initializing..."_s, [this] { finishStartUp(); });
}

void TQuenAddonPage::finishStartUp()
{
    if (QFileInfo::exists(m_programFolder + DebugMarkerFileName))
        m_debugPanel->show();
    m_browsing->loadWebResource(u"Resource_1"_s, m_programFolder);
    if (!m_commandLineTemplate.isEmpty() && !openTemplateFile(m_commandLineTemplate)) {
        // Nothing is open, but a problem report names the file.
        m_document->failedToOpen(m_commandLineTemplate);
        showMessage(u"Can't load "_s + m_commandLineTemplate);
    }
    // Every change of the rows is on disk as it comes: a crash or a kill loses none.
    m_session = new WindowSession(*m_rows, *m_document, m_sessionPath, this);
    connect(m_session, &WindowSession::failed, this, [this](const QString &reason) {
        m_statusBar->showMessage(u"The rows cannot be kept for a restore after a crash: %1"_s.arg(reason),
                                 StatusMessageMs);
    });
    m_session->restore([this](int rows, const QString &question) { return askRestoreRows(rows, question); },
                       [this](const QString &path) {
        if (!openTemplateFile(path))
            showMessage(u"Can't load "_s + path);
    });
    showRowCount();
}

bool TQuenAddonPage::openTemplateFile(const QString &path)
{
    const TemplateDocument::Reading reading = TemplateDocument::read(path);
    if (!reading.ok())
        return false;
    m_document->open(reading);
    openStartAddress(reading.content.StartAddress, path);
    return true;
}

void TQuenAddonPage::templateChanged()
{
    if (m_document->isOpen())
        m_statusBar->showNote(AuthorLineOf(m_document->content().Author));
}

bool TQuenAddonPage::askRestoreRows(int, const QString &question)
{
    return AskQuestion(ProductName, question, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, this)
           == QMessageBox::Yes;
}

bool TQuenAddonPage::event(QEvent *event)
{
    // A menu entry's status tip holds the address it opens, not a message:
    // shown in the status bar it would hide the five panels.
    if (event->type() == QEvent::StatusTip)
        return true;
    return QMainWindow::event(event);
}

void TQuenAddonPage::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    m_tabs->setCurrentIndex(0);
    showRowCount();
}

void TQuenAddonPage::closeEvent(QCloseEvent *event)
{
    // A proposal waiting for the next page would ask its own questions under these.
    m_template->cancelReading();
    // Rows not yet saved are not thrown away without asking.
    if (m_unsavedRows && m_rows->rowCount() > 0) {
        const QMessageBox::StandardButton answer = askUnsavedRows();
        if (answer == QMessageBox::Cancel || (answer == QMessageBox::Save && !m_results->save())) {
            event->ignore();
            return;
        }
    }
    // Nor are edits of the template.
    if (!m_template->maybeSave()) {
        event->ignore();
        return;
    }
    // The run works on this window's engine and rows: it ends with the window.
    m_capture->stop();
    // Saved or let go: nothing is left to restore.
    if (m_session)
        m_session->remove();
    m_settings->setWindowGeometry(saveGeometry());
    m_settings->setResultsSplitter(m_results->splitterState());
    QMainWindow::closeEvent(event);
}

QMessageBox::StandardButton TQuenAddonPage::askUnsavedRows()
{
    return AskQuestion(ProductName, u"The rows in the grid have not been saved. Save them before closing?"_s,
                       QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save, this);
}

// --- the error handler and the hooks --------------------------------------------

void TQuenAddonPage::guarded(const std::function<void()> &command)
{
    try {
        command();
    } catch (const WaitInterrupted &) {
        // The window is closing: nothing to report.
    } catch (const std::exception &error) {
        showMessage(QString::fromUtf8(error.what()));
    } catch (...) {
        showMessage(u"An unexpected error occurred."_s);
    }
}

void TQuenAddonPage::messageBox(QMessageBox::Icon icon, const QString &title, const QString &text)
{
    MakeMessageBox(icon, title, text, this)->exec();
}

void TQuenAddonPage::showMessageLater(const QString &text)
{
    // open(), not exec(): the box is modal for the window, but the caller
    // goes on at once and no event loop runs under it.
    QMessageBox *box = MakeMessageBox(QMessageBox::NoIcon, ProductName, text, this).release();
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void TQuenAddonPage::aboutBox(const QString &text, const QString &details)
{
    const auto box = MakeMessageBox(QMessageBox::NoIcon, u"About "_s + ProductName, text, this);
    box->setIconPixmap(windowIcon().pixmap(64, 64));
    box->setInformativeText(details);
    box->setDetailedText(LicenceText());
    box->exec();
}

bool TQuenAddonPage::execDialog(QFileDialog &dialog)
{
    return ExecFileDialog(dialog);
}

bool TQuenAddonPage::execPreferences(PreferencesDialog &dialog)
{
    return dialog.exec() == QDialog::Accepted;
}

bool TQuenAddonPage::openExternal(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

QMessageBox::StandardButton TQuenAddonPage::askQuestion(const QString &text, QMessageBox::StandardButtons buttons,
                                                        QMessageBox::StandardButton defaultButton)
{
    return AskQuestion(ProductName, text, buttons, defaultButton, this);
}

// --- status feedback -----------------------------------------------------------

QString TQuenAddonPage::titleToRestore() const
{
    const QString title = windowTitle();
    return title.isEmpty() ? ProductName + ProgramVersion : title;
}

void TQuenAddonPage::scrollCaption(const QString &text)
{
    m_titleEffects->scroll(text);
}

void TQuenAddonPage::flashCaption(const QString &text)
{
    m_titleEffects->flash(text);
}

void TQuenAddonPage::showRowCount()
{
    setWindowTitle(ProductTitle());
    m_statusBar->showEntries(m_rows->rowCount());
}

void TQuenAddonPage::restoreTitle()
{
    m_titleEffects->finish();
    setWindowTitle(ProductTitle());
}

void TQuenAddonPage::waitForPageLoad(const QString &message, std::function<void()> then)
{
    if (engine().readyState() == HtmlEngine::Complete) {
        if (then)
            then();
        return;
    }
    showWaitWindow(message);
    const int timeoutMs = m_settings->preferences().pageTimeoutSeconds * 1000;
    // The wait is this timer and the connections it carries; both go when it ends.
    auto *wait = new QTimer(this);
    wait->setSingleShot(true);
    const auto end = [this, wait, then = std::move(then), timeoutMs](bool timedOut) {
        wait->disconnect();
        engine().disconnect(wait);
        wait->deleteLater();
        endWaitWindow();
        if (timedOut) {
            const QUrl page = engine().lastLoadUrl();
            giveUpPage();
            showMessage(PageTimeoutMessage(page, timeoutMs));
        }
        if (then)
            then();
    };
    connect(&engine(), &HtmlEngine::readyStateChanged, wait, [end](int state) {
        if (state == HtmlEngine::Complete)
            end(false);
    });
    connect(wait, &QTimer::timeout, this, [end] { end(true); });
    wait->start(timeoutMs);
}

void TQuenAddonPage::giveUpPage()
{
    // Left loading, the page would keep Capture disabled (no capture during
    // a download) with no capture left to stop.
    engine().stop();
}

void TQuenAddonPage::debugLine(const QString &line)
{
    m_debugPanel->appendLine(line);
}

void TQuenAddonPage::showNextPageAddress(const QString &address)
{
    m_statusBar->showNextPageAddress(address);
}

void TQuenAddonPage::setCaptureEnabled(bool enabled)
{
    m_browsing->setCaptureRunning(!enabled);
    m_template->setCaptureRunning(!enabled);
    // A template opened during a run would not change it; not offering the
    // command says so.
    m_menu->setOpenEnabled(enabled);
}

bool TQuenAddonPage::busy() const
{
    return testAttribute(Qt::WA_SetCursor) && cursor().shape() == Qt::WaitCursor;
}

void TQuenAddonPage::setBusy(bool busy)
{
    if (busy)
        setCursor(Qt::WaitCursor);
    else
        unsetCursor();
}

// --- the template ------------------------------------------------------------------

void TQuenAddonPage::openStartAddress(const QString &url, const QString &templatePath)
{
    // A template comes from anywhere; the files it may open are its own.
    const QUrl address = AddressFromUserText(url);
    if (address.isLocalFile() && !templatePath.isEmpty() && !IsAllowedTemplateStart(address, templatePath)) {
        showMessage(RefusedTemplateFileMessage(url));
        return;
    }
    navigate(url);
}

void TQuenAddonPage::navigate(const QString &url)
{
    // A template without a start address leaves the page as it is.
    if (url.trimmed().isEmpty())
        return;
    const QUrl address = AddressFromUserText(url);
    if (!IsAllowedStartAddress(address)) {
        showMessage(RefusedAddressMessage(url));
        return;
    }
    engine().navigate(address);
}

// --- menu commands ----------------------------------------------------------------

void TQuenAddonPage::openTemplate()
{
    if (m_capture->isRunning())
        return;
    m_settings->openInLastFolder(*m_openDialog, WindowSettings::Dialog::OpenTemplate, TemplatesFolder());
    m_openDialog->selectFile(u"*.qxt"_s);
    // Cancelling keeps the template that was open.
    if (!execDialog(*m_openDialog))
        return;
    const QStringList chosen = m_openDialog->selectedFiles();
    if (chosen.isEmpty())
        return;
    m_settings->rememberFolderOf(WindowSettings::Dialog::OpenTemplate, chosen.first());
    // A file that is no template is refused with its reason, before anything
    // changes; a pattern that does not compile is only a warning, since such
    // a template still captures what its other fields find.
    const TemplateDocument::Reading reading = TemplateDocument::read(chosen.first());
    if (!reading.ok()) {
        messageBox(QMessageBox::Warning, ProductName, reading.refusal);
        return;
    }
    // Edits of the template shown would go with it.
    if (!m_template->maybeSave())
        return;
    m_document->open(reading);
    openStartAddress(reading.content.StartAddress, reading.path);
    if (!reading.warnings.isEmpty())
        messageBox(QMessageBox::Warning, ProductName, reading.warnings.join(u'\n'));
    m_tabs->setCurrentIndex(0);
}

void TQuenAddonPage::editPreferences()
{
    PreferencesDialog dialog(m_settings->preferences(), this);
    if (!execPreferences(dialog) || !dialog.acceptable())
        return;
    m_settings->setPreferences(dialog.preferences());
}

void TQuenAddonPage::closeWindow()
{
    close();
}

// --- the capture ------------------------------------------------------------------

RunOptions TQuenAddonPage::runOptions() const
{
    const Preferences preferences = m_settings->preferences();
    RunOptions options;
    // A quick capture shows the captions without holding for them.
    if (!preferences.quickCapture) {
        options.captionMs = TitleEffects::ScrollSteps * TitleEffects::StepMs;
        // The flash of "Writing records to grid..." before each page is read.
        options.settleMs = TitleEffects::StepMs;
    }
    options.pageTimeoutMs = preferences.pageTimeoutSeconds * 1000;
    options.autoMode = m_browsing->autoMode();
    // A last page whose "Next" leads back to itself would be captured again
    // and again until the user stops the run.
    options.stopOnRepeatedPage = true;
    return options;
}

void TQuenAddonPage::capturePage()
{
    // The browser shows the next result page only while it is read, and goes
    // back to the first one after: a capture started now would start on
    // either, and be turned back under it.
    if (m_template->readingNextPage()) {
        m_statusBar->showMessage(
            u"Capture can start once the next result page has been read for the proposed template."_s, StatusMessageMs);
        return;
    }
    const std::shared_ptr<const TemplateState> snapshot = m_document->snapshot();
    // Without a template the run says so once the page is there; a template
    // that cannot find a record is refused now.
    if (snapshot && (snapshot->Fields.isEmpty() || snapshot->Fields.first().Label.isEmpty())) {
        showMessage(NoRecordLabelMessage);
        return;
    }
    m_capture->start(runOptions(), m_settings->preferences().cleaning(), CaptureRun::WaitForPage);
}

void TQuenAddonPage::showWaitWindow(const QString &message)
{
    endWaitWindow();
    auto *splash = TfrmSplashScreen::showFor(this, message);
    splash->setAttribute(Qt::WA_DeleteOnClose);
    m_waitWindow = splash;
}

void TQuenAddonPage::endWaitWindow()
{
    if (m_waitWindow)
        m_waitWindow->close();
}

// --- browser events -----------------------------------------------------------------

void TQuenAddonPage::navigationStarted()
{
    setCursor(Qt::WaitCursor);
    maskFloatingPointExceptions();
}

void TQuenAddonPage::navigationFinished()
{
    unsetCursor();
}

void TQuenAddonPage::downloadStarted()
{
    setCursor(Qt::WaitCursor);
}

void TQuenAddonPage::downloadFinished()
{
    unsetCursor();
}

} // namespace harvexa
