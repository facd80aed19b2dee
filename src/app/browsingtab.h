#pragma once
// The "Surf & Collect" tab of the main window: its tool strip (Capture, back,
// forward, the auto-mode switch and the URL-bar button), the URL bar above it
// and the embedded browser. The tab makes the engine that the window, its
// other rooms and the capture runs share, and follows the engine's downloads
// itself: while a page downloads, there is no capture to start.
//
// The Capture button only asks for a capture (captureClicked): the window
// starts the run, and tells the tab while one goes on (setCaptureRunning).
//
// The browser's context menu is the engine's own, with what the other rooms
// add for the selection or the link it was opened on (contextMenuAboutToShow).

#include <QUrl>
#include <QWidget>

class QFrame;
class QLineEdit;
class QMenu;
class QToolButton;
class QWebEngineView;

namespace harvexa {

class HtmlEngine;
class OnOffSwitch;
class RoomHost;
class WebEngineHtmlEngine;

// What the browser's context menu was opened on.
struct PageContext
{
    QString selectedText; // the page's selection, possibly empty
    QString linkText; // the link under the pointer: its text, address and image
    QUrl linkUrl;
    QUrl imageUrl;
};

class BrowsingTab : public QWidget
{
    Q_OBJECT

public:
    explicit BrowsingTab(RoomHost &host, QWidget *parent = nullptr);
    ~BrowsingTab() override;

    HtmlEngine &engine() const;
    bool autoMode() const;
    // Neither a download nor a running capture may start another capture.
    void setCaptureRunning(bool running);

    // Replaces the first "$£" of the page resource with the program folder and
    // shows it; a missing resource leaves the browser as it is.
    void loadWebResource(const QString &resName, const QString &programFolder);

    // --- commands -----------------------------------------------------------
    void goToAddress();
    // Shows the address box, focused, its text selected.
    void focusAddress();
    void toggleAddressBar();
    void goBack();
    void goForward();

    // The address of the last completed document goes to the address box.
    void showCompletedAddress(const QUrl &url);
    // The page the browser shows: the address box follows it, unless the
    // user is typing there.
    void showPageAddress(const QUrl &url);

    // The page's selection as it is now, without a link.
    PageContext currentSelection() const;
    // The browser's context menu for `context`, with the rooms' entries; the
    // caller owns it. `standard` adds the engine's own entries, which need the
    // engine's last context-menu request.
    QMenu *pageContextMenu(const PageContext &context, bool standard = false);

Q_SIGNALS:
    void captureClicked();
    // A line for the status bar: what became of a command of this tab.
    void statusMessage(const QString &text);
    void stopClicked();
    void autoModeChanged(bool on);
    // Another room may add its entries to the browser's context menu.
    void contextMenuAboutToShow(QMenu *menu, const harvexa::PageContext &context);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildStrip();
    void setDownloading(bool downloading);
    void updateCaptureButton();
    // The URL-bar button keeps its place at the strip's right edge.
    void placeUrlBarButton();
    // Shows or hides the URL bar; shown, it holds the page's address.
    void setUrlBarShown(bool shown);

    RoomHost &m_host;
    bool m_downloading = false;
    bool m_captureRunning = false;
    QString m_pageAddress;
    QUrl m_startPage;

    QFrame *m_toolPanel = nullptr;
    QFrame *m_addressPanel = nullptr;
    QLineEdit *m_addressBox = nullptr;
    QToolButton *m_goButton = nullptr;
    QToolButton *m_captureButton = nullptr;
    QToolButton *m_stopButton = nullptr;
    QToolButton *m_backButton = nullptr;
    QToolButton *m_forwardButton = nullptr;
    OnOffSwitch *m_autoSwitch = nullptr;
    QToolButton *m_hideAddressButton = nullptr;
    QWebEngineView *m_browser = nullptr;
    WebEngineHtmlEngine *m_engine = nullptr;
};

} // namespace harvexa
