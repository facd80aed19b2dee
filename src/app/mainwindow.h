#pragma once
// The main window: the browsing tab with the embedded browser and the Capture
// button, the results tab with the check-box grid and the save command, the
// menus, the status bar and the optional debug panel.
//
// It is the host of the template loader (TemplateLoadHost), whose wait shows
// the splash window, and it shows what the capture runs of its
// CaptureController do: their waits show the splash window, their messages
// become message boxes, their progress goes to the title and the status bar.
// While a run goes on, the template cannot be changed under it: Open is
// disabled, and closing the window stops the run.
//
//   TQuenAddonPage window({programFolder, templatePathFromCommandLine});
//   window.FormCreate();    // waits for the browser, start page, template
//   window.show();
//
// Message boxes, file dialogs and the system's URL handler are reached through
// three virtual hooks (messageBox, execDialog, openExternal) so that a test can
// answer them without a modal loop.

#include "run/capturerun.h"
#include "template/templatestate.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>

#include <functional>

class QAction;
class QDockWidget;
class QFileDialog;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QProgressBar;
class QStackedWidget;
class QTabWidget;
class QToolBar;
class QToolButton;
class QTreeView;
class QWebEngineView;

namespace harvexa {

class CaptureController;
class OnOffSwitch;
class ResultRows;
class TitleEffects;
class WebEngineHtmlEngine;

struct WindowSetup
{
    QString programFolder;   // the executable's folder, ending in "/"
    QString templatePath;    // the first command-line argument, possibly empty
};

class TQuenAddonPage : public QMainWindow, public TemplateLoadHost, public ExtractionHost
{
    Q_OBJECT

public:
    explicit TQuenAddonPage(const WindowSetup &setup, QWidget *parent = nullptr);
    ~TQuenAddonPage() override;
    // No context menu of tool bars: it would offer to hide the menu bar for good.
    QMenu *createPopupMenu() override { return nullptr; }

    // The start-up work that needs the event loop and the hooks: waits for the
    // browser, shows the debug panel when the marker file is present, writes
    // the start page and opens the command-line template. Call once, after
    // construction (virtual hooks do not reach a subclass from a constructor).
    void FormCreate();

    QString ProgramFolder() const { return m_programFolder; }
    TemplateState &templateState() { return m_state; }
    ResultRows &rows() { return *m_rows; }
    HtmlEngine &engine();
    // Panels 0 to 4 of the status bar; panel 2 shows a progress bar during downloads.
    QLabel *statusPanel(int index) const;
    QProgressBar *progressPanel() const { return m_progress; }
    bool progressShown() const;
    // The last record text handed to extraction.
    QString Memo2() const { return m_Memo2; }

    // Runs a command the way the application's error handler does: an
    // exception that leaves it is shown in a message box with its own message,
    // and the program goes on.
    void guarded(const std::function<void()> &command);

    // --- what the window shows of a capture -----------------------------------
    // The title effects start and return at once; see app/titleeffects.h.
    void scrollcaption(const QString &text);
    void FlashCaption(const QString &text);
    TitleEffects &titleEffects() const { return *m_titleEffects; }
    void displaycount();
    // Shows the wait window with message and returns when the engine reports
    // the page complete.
    void WaitForPageToLoad(const QString &message);
    bool autoMode() const;
    void showMessage(const QString &text);
    void debugLine(const QString &line);
    void showNextPageAddress(const QString &address);
    void setCaptureEnabled(bool enabled);
    bool busy() const;
    void setBusy(bool busy);
    void restoreTitle();
    void templateError(int record, const QString &cause) override;
    void recordTrace(const QString &recordText) override;
    CaptureController &capture() const { return *m_capture; }
    // What a capture run in the window is told.
    RunOptions runOptions() const;

    // --- template loading (TemplateLoadHost) --------------------------------
    void waitForPageToLoad(const QString &message) override;
    void resetColumns(int fieldCount) override;
    void setColumnCaption(int column, const QString &caption) override;
    void showAuthor(const QString &line) override;
    void navigate(const QString &url) override;

    // --- commands -----------------------------------------------------------
    void OpenaHarvexoQXT1Click();
    void ClosethisWindow1Click();
    void Help1Click();
    void QXTfileObsoleteClick();
    void OpenHelpFile1Click();
    void Goonlineforlatestonlinehelp1Click();
    // The web-site entries: navigates to the address in the sender's hint.
    void SiteClick(const QAction *sender);
    void LeavemessagetotheQuenTeam1Click();
    void AboutHarvexa1Click();

    void btncaptureClick();
    void btnGoClick();
    void btnHideURLBarClick();
    void btnbackClick();
    void btnnextClick();

    void BtnSelectionClick();
    void AdvToolButton1Click();
    void SelectAll1Click();
    void DeselectAll1Click();
    void InverseSelection1Click();
    void DeleteSelection1Click();
    void btnSaveClick();
    // Type 1 (spreadsheet) makes "xls" the default extension, type 2 (CSV) "csv".
    void SDTypeChange(int filterIndex);

    // Replaces the first "$£" of the page resource with the program folder and
    // shows it; a missing resource leaves the browser as it is.
    void LoadWebResource(const QString &resName);
    // The URL-bar button's place and the grid's column widths for the current size.
    void FormResize();

    // --- browser events -----------------------------------------------------
    void wbBeforeNavigate2();
    void wbNavigateComplete2();
    void wbDocumentComplete(const QUrl &url);
    void wbDownloadBegin();
    void wbDownloadComplete();
    void wbProgressChange(int progress, int progressMax);

protected:
    // The hooks a test answers.
    virtual void messageBox(QMessageBox::Icon icon, const QString &title, const QString &text);
    // Runs the dialog modally; true when the user accepted it.
    virtual bool execDialog(QFileDialog &dialog);
    // Hands a web page, mail link or document to the system; false on failure.
    virtual bool openExternal(const QUrl &url);

    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildMenus();
    QWidget *buildBrowsingTab();
    QWidget *buildSaveTab();
    void buildStatusBar();
    void buildDebugPanel();
    void buildDialogs();
    QToolButton *toolButton(const QString &name, const QString &caption, const QString &icon, QSize size);
    QAction *menuEntry(QMenu *menu, const QString &name, const QString &caption,
                       void (TQuenAddonPage::*handler)());
    // An animation restores the title it found; an empty one counts as the product name and version.
    QString titleToRestore() const;
    void updateCaptureButton();
    void watchRun(CaptureRun *run);
    void showWaitWindow(const QString &message);
    void endWaitWindow();
    void openLink(const QString &text);

    QString m_programFolder;
    QString m_commandLineTemplate;
    TemplateState m_state;
    ResultRows *m_rows;
    QString m_Memo2;
    bool m_shownOnce = false;
    bool m_downloading = false;
    bool m_captureRunning = false;
    bool m_busyBeforeRun = false;
    CaptureController *m_capture = nullptr;
    TitleEffects *m_titleEffects = nullptr;
    QPointer<QWidget> m_waitWindow;
    QAction *m_openAction = nullptr;

    QTabWidget *m_PgC = nullptr;
    QWidget *m_TbResult = nullptr;
    QWidget *m_tbSave = nullptr;
    QWebEngineView *m_wb = nullptr;
    WebEngineHtmlEngine *m_engine = nullptr;
    QTreeView *m_lv = nullptr;
    QLabel *m_lvDetail = nullptr;
    QFrame *m_AdvPanel1 = nullptr;
    QFrame *m_PnlSave = nullptr;
    QToolButton *m_btnNewCapture = nullptr;
    QToolButton *m_btnback = nullptr;
    QToolButton *m_btnnext = nullptr;
    OnOffSwitch *m_SliderOnOff = nullptr;
    QToolButton *m_btnHideURLBar = nullptr;
    QFrame *m_pnAddress = nullptr;
    QLineEdit *m_edURL = nullptr;
    QToolButton *m_btnGo = nullptr;
    QToolButton *m_BtnSelection = nullptr;
    QToolButton *m_AdvToolButton1 = nullptr;
    QMenu *m_PopSelection = nullptr;
    QMenu *m_PopSave = nullptr;
    QToolBar *m_AdvToolBar1 = nullptr;
    QMenuBar *m_MainMenu1 = nullptr;
    QAction *m_QXTfileObsolete = nullptr;
    QDockWidget *m_pnlDebug = nullptr;
    QPlainTextEdit *m_mmDebug = nullptr;
    QLabel *m_panels[5] = {};
    QStackedWidget *m_panel2 = nullptr;
    QProgressBar *m_progress = nullptr;
    QFileDialog *m_od = nullptr;
    QFileDialog *m_SD = nullptr;
};

} // namespace harvexa
