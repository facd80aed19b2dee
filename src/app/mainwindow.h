#pragma once
// The main window. It assembles its rooms: the menus (MainMenu), the browsing
// tab (BrowsingTab: the embedded browser and the Capture button), the results
// tab (ResultsTab: the check-box grid and the save command), the template tab
// (TemplateTab: the open template, editable, with a preview), the status bar
// (WindowStatusBar) and the optional debug panel (DebugPanel). The rooms share
// the window's ResultRows and the browsing tab's engine and talk through
// signals; none reaches into another's widgets.
//
// The window owns the open template (TemplateDocument): it opens files into
// it, the Template tab edits it, the menus and the results tab read it, and
// its CaptureController starts each run on its snapshot. The window is the
// host of its rooms (RoomHost); it starts the capture runs, and its
// RunFeedback shows what they do: their waits show the splash window, their
// progress goes to the title and the status bar, a page on which the template
// failed to the notice bar above the tabs, and their messages to message
// boxes that do not wait for an answer. While a run goes on, no other template can be
// opened (Open is disabled), an edited one is the next run's, and closing the
// window stops the run.
//
//   TQuenAddonPage window({programFolder, templatePathFromCommandLine});
//   window.startWhenReady();    // once the browser is ready: start page, template
//   window.show();
//
// Message boxes, file dialogs and the system's URL handler are reached, from
// the window and from its rooms, through virtual hooks (messageBox, aboutBox,
// execDialog, openExternal) so that a test can answer them without a modal loop.
//
// What the window remembers between runs (its size and place, the splitter,
// the dialogs' folders, the preferences) is kept in its WindowSettings; the
// preferences apply to the next capture.

#include "app/roomhost.h"
#include "app/windowsettings.h"
#include "app/windowstatusbar.h"
#include "run/capturerun.h"

#include <QMainWindow>
#include <QPointer>

class QFileDialog;
class QTabWidget;

namespace harvexa {

class BrowsingTab;
class CaptureController;
class DebugPanel;
class MainMenu;
class NoticeBar;
class PreferencesDialog;
class ResultRows;
class ResultsTab;
class RunFeedback;
class TemplateDocument;
class TemplateTab;
class TitleEffects;
class WindowSession;

// Capture with a template whose first field has no label: it could find no
// record, so the window says so at once rather than after the captions.
inline const QString NoRecordLabelMessage = QStringLiteral(
    "This template has no record label: the label of its first field, which marks where each record starts, "
    "is missing. Type it on the Template tab, or select a record's first value in the page, right-click it and "
    "choose \"Use as field 1\".");

// A captured page that gave no record holding a value; the reason follows.
inline const QString NothingFoundText = QStringLiteral("0 records found on this page.");

struct WindowSetup
{
    QString programFolder; // the executable's folder, ending in "/"
    QString templatePath; // the first command-line argument, possibly empty
    // Where the grid's rows are journaled as they come, so that a crash loses
    // none; empty: "session.journal" in the user's application-data folder.
    QString sessionJournal;
    // The settings file; empty: the user's settings of the program.
    QString settingsFile;
};

class TQuenAddonPage : public QMainWindow, public RoomHost
{
    Q_OBJECT

public:
    // The window's size the first time: what the three tabs need (six field
    // rows and the preview on the Template tab), on a 1366 x 768 screen
    // under a desktop's panel (WindowFrame: the title bar and the borders).
    static constexpr QSize FirstRunSize{1200, 660};
    static constexpr QSize WindowFrame{16, 40};

    explicit TQuenAddonPage(const WindowSetup &setup, QWidget *parent = nullptr);
    ~TQuenAddonPage() override;
    // No context menu of tool bars: it would offer to hide the menu bar for good.
    QMenu *createPopupMenu() override { return nullptr; }

    // The start-up work that needs the event loop and the hooks: once the
    // browser is ready (at once, or when it says so), shows the debug panel
    // when the marker file is present, writes the start page, opens the
    // command-line template and offers to restore the rows a window that did
    // not close left. Call once, after construction (virtual hooks do not
    // reach a subclass from a constructor).
    void startWhenReady();

    QString programFolder() const { return m_programFolder; }
    TemplateDocument &document() const { return *m_document; }
    ResultRows &rows() { return *m_rows; }
    HtmlEngine &engine();
    BrowsingTab &browsing() const { return *m_browsing; }
    ResultsTab &results() const { return *m_results; }
    TemplateTab &templateTab() const { return *m_template; }
    MainMenu &menus() const { return *m_menu; }
    // Panels 0 to 4 of the status bar; panel 2 shows a progress bar during downloads.
    QLabel *statusPanel(int index) const { return m_statusBar->panel(index); }
    QProgressBar *progressPanel() const { return m_statusBar->progressBar(); }
    bool progressShown() const { return m_statusBar->progressShown(); }

    // Runs a command the way the application's error handler does: an
    // exception that leaves it is shown in a message box with its own message,
    // and the program goes on.
    void guarded(const std::function<void()> &command) override;

    // --- what the window shows of a capture -----------------------------------
    // The title effects start and return at once; see app/titleeffects.h.
    void scrollCaption(const QString &text);
    void flashCaption(const QString &text);
    TitleEffects &titleEffects() const { return *m_titleEffects; }
    void showRowCount();
    // Runs `then` once the engine reports the page complete: at once when it
    // does, else from the event loop, the wait window showing `message`
    // meanwhile. A page that takes longer than the page timeout is given up
    // and said so first.
    void waitForPageLoad(const QString &message, std::function<void()> then = {});
    void debugLine(const QString &line);
    void showNextPageAddress(const QString &address);
    void setCaptureEnabled(bool enabled);
    bool busy() const;
    void setBusy(bool busy);
    void restoreTitle();
    // What the captures tell without stopping: the pages on which the template failed.
    NoticeBar &notices() const { return *m_notices; }
    CaptureController &capture() const { return *m_capture; }
    // What a capture run in the window is told.
    RunOptions runOptions() const;
    WindowSettings &settings() override { return *m_settings; }

    // --- the template ----------------------------------------------------------
    // A template's start address: a local one must lie in the template's own folder.
    void openStartAddress(const QString &url, const QString &templatePath);
    // Web pages the window opens itself (the menus' sites).
    void navigate(const QString &url);

    // --- commands -----------------------------------------------------------
    // File > Open; nothing while a capture runs.
    void openTemplate();
    // File > Preferences: the dialog, and what it changed kept for the next runs.
    void editPreferences();
    void closeWindow();
    // The Capture button of the browsing tab.
    void capturePage();

    // --- browser events: the window's cursor -------------------------------------
    // The status bar and the browsing tab follow the engine themselves.
    void navigationStarted();
    void navigationFinished();
    void downloadStarted();
    void downloadFinished();

protected:
    // The hooks a test answers.
    void messageBox(QMessageBox::Icon icon, const QString &title, const QString &text) override;
    // The program's plain message, shown without waiting for it to be
    // dismissed: what the window says from a capture run's signals.
    virtual void showMessageLater(const QString &text);
    void aboutBox(const QString &text, const QString &details) override;
    bool execDialog(QFileDialog &dialog) override;
    bool openExternal(const QUrl &url) override;
    // Runs the Preferences dialog modally; true when the user pressed OK. A hook a test answers.
    virtual bool execPreferences(PreferencesDialog &dialog);
    QMessageBox::StandardButton askQuestion(const QString &text, QMessageBox::StandardButtons buttons,
                                            QMessageBox::StandardButton defaultButton) override;

    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    // Asks whether to save rows not yet saved before the window closes:
    // Save, Discard or Cancel. A hook a test answers.
    virtual QMessageBox::StandardButton askUnsavedRows();
    // Asks `question`: whether to restore the `rows` rows that a window which
    // did not close left in its journal. A hook a test answers.
    virtual bool askRestoreRows(int rows, const QString &question);
    void showEvent(QShowEvent *event) override;

private:
    // What a run shows goes through the window's hooks and its wait window.
    friend class RunFeedback;

    // The rest of startWhenReady, once the browser is ready.
    void finishStartUp();
    // Opens the template at path and goes to its start address; false when
    // the file is no template.
    bool openTemplateFile(const QString &path);
    // The status bar and the session journal follow the open template.
    void templateChanged();
    void buildOpenDialog();
    // An animation restores the title it found; an empty one counts as the product name and version.
    QString titleToRestore() const;
    // A page that did not complete within the page timeout: the browser stops loading it.
    void giveUpPage();
    void showWaitWindow(const QString &message);
    void endWaitWindow();

    std::unique_ptr<WindowSettings> m_settings;
    QString m_programFolder;
    QString m_commandLineTemplate;
    ResultRows *m_rows;
    TemplateDocument *m_document = nullptr;
    bool m_shownOnce = false;
    bool m_unsavedRows = false;
    QString m_sessionPath;
    WindowSession *m_session = nullptr; // once the browser is ready
    CaptureController *m_capture = nullptr;
    RunFeedback *m_runFeedback = nullptr;
    TitleEffects *m_titleEffects = nullptr;
    QPointer<QWidget> m_waitWindow;

    MainMenu *m_menu = nullptr;
    QTabWidget *m_tabs = nullptr;
    BrowsingTab *m_browsing = nullptr;
    ResultsTab *m_results = nullptr;
    TemplateTab *m_template = nullptr;
    WindowStatusBar *m_statusBar = nullptr;
    DebugPanel *m_debugPanel = nullptr;
    NoticeBar *m_notices = nullptr;
    QFileDialog *m_openDialog = nullptr;
};

} // namespace harvexa
