/*
 * Builds the Surf & Collect tab and wires it to a WebEngineHtmlEngine that the tab creates on its
 * own view's page and deletes first. Navigation commands (GO, Enter, back, forward, the URL-bar
 * button) are wrapped by the RoomHost's command, while Capture, Stop and the auto switch only
 * become signals for the window to act on. The engine's navigation, failure and download signals
 * come back into the tab: they keep m_pageAddress and the address box in step with the page, and
 * with setCaptureRunning they decide whether Capture is enabled. The context menu is made afresh
 * for each request and offered to the other rooms through contextMenuAboutToShow.
 */
#include "app/browsingtab.h"

#include "app/appinfo.h"
#include "app/onoffswitch.h"
#include "app/roomhost.h"
#include "app/toolstrip.h"
#include "browser/address.h"
#include "browser/webenginehtmlengine.h"

#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineContextMenuRequest>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace harvexa {

using namespace Qt::StringLiterals;

namespace {

// The address panel's fixed height: with its margins of 3 above and 3 below, 24 pixels are left
// inside, the GO button's fixed height.
constexpr int UrlBarHeight = 30;
// Side of the square URL-bar button; placeUrlBarButton centres it in the strip from this, its top
// at (ToolStrip::Height - 22) / 2.
constexpr int HideUrlButtonSize = 22;

} // namespace

// The tool panel (hidden address panel above the button strip) sits over the browser; buildStrip
// runs before the connections below because it creates the buttons they use.
BrowsingTab::BrowsingTab(RoomHost &host, QWidget *parent) : QWidget(parent), m_host(host)
{
    setObjectName(u"TbResult"_s);

    m_toolPanel = new ToolStrip(u"AdvPanel1"_s, 44);
    auto *panelLayout = new QVBoxLayout(m_toolPanel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(0);

    m_addressPanel = new QFrame;
    m_addressPanel->setObjectName(u"pnAddress"_s);
    m_addressPanel->setFixedHeight(UrlBarHeight);
    auto *addressLayout = new QHBoxLayout(m_addressPanel);
    addressLayout->setContentsMargins(8, 3, 8, 3);
    auto *urlLabel = new QLabel(u"URL:"_s);
    urlLabel->setObjectName(u"lblURL"_s);
    m_addressBox = new QLineEdit;
    m_addressBox->setObjectName(u"edURL"_s);
    m_addressBox->setPlaceholderText(u"Type a web address or a file's path"_s);
    m_addressBox->setAccessibleName(u"Address"_s);
    urlLabel->setBuddy(m_addressBox);
    m_goButton = new QToolButton;
    m_goButton->setObjectName(u"btnGo"_s);
    m_goButton->setText(u"GO"_s);
    m_goButton->setToolTip(u"Navigate to a Webpage"_s);
    m_goButton->setAccessibleName(u"Go"_s);
    m_goButton->setFixedHeight(24);
    addressLayout->addWidget(urlLabel);
    addressLayout->addWidget(m_addressBox, 1);
    addressLayout->addWidget(m_goButton);
    // The address bar starts hidden; focusAddress, the URL-bar button and setUrlBarShown bring it
    // up.
    m_addressPanel->hide();

    panelLayout->addWidget(m_addressPanel);
    panelLayout->addWidget(buildStrip());

    m_browser = new QWebEngineView;
    m_browser->setObjectName(u"wb"_s);
    m_browser->setAccessibleName(u"Web page"_s);
    // Parented to this tab, yet deleted by hand in the destructor before the view goes.
    m_engine = new WebEngineHtmlEngine(m_browser->page(), this);
    // With CustomContextMenu the view emits customContextMenuRequested instead of showing a menu
    // itself, so the lambda below builds each one.
    m_browser->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_browser, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // Starts from the page's selection; when the view holds a request for this click, its
        // selection, link and image replace it, since the request knows what lay under the
        // pointer.
        PageContext context = currentSelection();
        if (const QWebEngineContextMenuRequest *request = m_browser->lastContextMenuRequest()) {
            context.selectedText = request->selectedText();
            context.linkText = request->linkText();
            context.linkUrl = request->linkUrl();
            if (request->mediaType() == QWebEngineContextMenuRequest::MediaTypeImage)
                context.imageUrl = request->mediaUrl();
        }
        // The engine's own entries are asked for only when a request exists, because the standard
        // menu is built from it.
        QMenu *menu = pageContextMenu(context, m_browser->lastContextMenuRequest() != nullptr);
        // The menu deletes itself once closed, so each right-click makes a new one and the old
        // ones do not pile up.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_browser->mapToGlobal(pos));
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolPanel);
    layout->addWidget(m_browser, 1);

    connect(m_captureButton, &QToolButton::clicked, this, &BrowsingTab::captureClicked);
    connect(m_stopButton, &QToolButton::clicked, this, &BrowsingTab::stopClicked);
    connect(m_backButton, &QToolButton::clicked, this, m_host.command(this, &BrowsingTab::goBack));
    connect(m_forwardButton, &QToolButton::clicked, this, m_host.command(this, &BrowsingTab::goForward));
    connect(m_goButton, &QToolButton::clicked, this, m_host.command(this, &BrowsingTab::goToAddress));
    // Enter in the address box goes there, as GO does.
    connect(m_addressBox, &QLineEdit::returnPressed, this, m_host.command(this, &BrowsingTab::goToAddress));
    // Ctrl+L and F6 bring up the address box with its text selected.
    for (const QKeySequence &keys : {QKeySequence(Qt::CTRL | Qt::Key_L), QKeySequence(Qt::Key_F6)}) {
        // As a window shortcut the keys work anywhere in the window, not only while the tab has
        // focus.
        auto *focusAddress = new QShortcut(keys, this, nullptr, nullptr, Qt::WindowShortcut);
        connect(focusAddress, &QShortcut::activated, this, &BrowsingTab::focusAddress);
    }
    connect(m_hideAddressButton, &QToolButton::clicked, this, m_host.command(this, &BrowsingTab::toggleAddressBar));
    connect(m_autoSwitch, &QAbstractButton::toggled, this, &BrowsingTab::autoModeChanged);

    connect(m_engine, &HtmlEngine::documentComplete, this, &BrowsingTab::showCompletedAddress);
    // Every address the page moves to, a page turn or a link click as much as
    // a typed one, also when its load fails.
    connect(m_engine, &HtmlEngine::navigateComplete, this, &BrowsingTab::showPageAddress);
    // The lambda shows the engine's current url, so the box follows a page even when its load
    // failed.
    connect(m_engine, &HtmlEngine::loadFailed, this, [this] { showPageAddress(m_engine->url()); });
    // These two set m_downloading, which keeps Capture disabled from downloadBegin until
    // downloadComplete.
    connect(m_engine, &HtmlEngine::downloadBegin, this, [this] { setDownloading(true); });
    connect(m_engine, &HtmlEngine::downloadComplete, this, [this] { setDownloading(false); });

    // The strip gets its width after the tab does.
    m_toolPanel->installEventFilter(this);
}

BrowsingTab::~BrowsingTab()
{
    // The engine goes before the view whose page it drives, so nothing the
    // page does while it is torn down reaches the engine or this tab.
    delete m_engine;
}

// The fields created here are only laid out; the constructor connects them once this returns.
QWidget *BrowsingTab::buildStrip()
{
    auto *row = new QWidget;
    row->setFixedHeight(ToolStrip::Height);
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(10, 0, 10, 0);
    rowLayout->setSpacing(6);
    m_captureButton = StripButton(u"btnNewCapture"_s, u"  Capture"_s, u":/images/capture.png"_s, QSize(125, 33));
    // Ends a running capture after the step in progress (Esc does the same).
    m_stopButton = StripButton(u"btnStop"_s, u"Stop"_s, QString(), QSize(60, 33));
    m_stopButton->setToolTip(u"Stop the capture (Esc); the rows captured so far are kept"_s);
    // Stop stays disabled until setCaptureRunning(true).
    m_stopButton->setEnabled(false);
    m_backButton = StripButton(u"btnback"_s, QString(), u":/images/back.png"_s, QSize(60, 33));
    m_backButton->setToolTip(u"Back"_s);
    m_backButton->setAccessibleName(u"Back"_s);
    m_forwardButton = StripButton(u"btnnext"_s, QString(), u":/images/next.png"_s, QSize(60, 33));
    m_forwardButton->setToolTip(u"Forward"_s);
    m_forwardButton->setAccessibleName(u"Forward"_s);
    auto *autoLabel = new QLabel(u"AutoMode"_s);
    autoLabel->setObjectName(u"lblAutoMode"_s);
    m_autoSwitch = new OnOffSwitch;
    m_autoSwitch->setObjectName(u"SliderOnOff"_s);
    m_autoSwitch->setAccessibleName(u"Auto mode"_s);
    m_autoSwitch->setFixedSize(80, 33);
    m_autoSwitch->setChecked(true);
    rowLayout->addWidget(m_captureButton);
    rowLayout->addWidget(m_stopButton);
    rowLayout->addSpacing(6);
    rowLayout->addWidget(m_backButton);
    rowLayout->addWidget(m_forwardButton);
    rowLayout->addSpacing(18);
    rowLayout->addWidget(autoLabel);
    rowLayout->addWidget(m_autoSwitch);
    rowLayout->addStretch();

    // Outside the layout: it keeps its place at the right edge.
    m_hideAddressButton = new QToolButton(row);
    m_hideAddressButton->setObjectName(u"btnHideURLBar"_s);
    m_hideAddressButton->setIcon(QIcon(u":/images/url.png"_s));
    m_hideAddressButton->setFixedSize(HideUrlButtonSize, HideUrlButtonSize);
    m_hideAddressButton->setToolTip(u"Show URL bar to Navigate to a Specified Webpage"_s);
    m_hideAddressButton->setAccessibleName(u"Show or hide the URL bar"_s);
    return row;
}

HtmlEngine &BrowsingTab::engine() const
{
    return *m_engine;
}

bool BrowsingTab::autoMode() const
{
    return m_autoSwitch->isChecked();
}

void BrowsingTab::setCaptureRunning(bool running)
{
    m_captureRunning = running;
    m_stopButton->setEnabled(running);
    updateCaptureButton();
}

void BrowsingTab::setDownloading(bool downloading)
{
    m_downloading = downloading;
    updateCaptureButton();
}

void BrowsingTab::updateCaptureButton()
{
    // Capture is enabled only when both flags are clear: a capture that ends during a download
    // leaves it disabled until downloadComplete.
    m_captureButton->setEnabled(!m_downloading && !m_captureRunning);
}

void BrowsingTab::loadWebResource(const QString &resName, const QString &programFolder)
{
    QFile resource(u":/"_s + resName);
    if (!resource.open(QIODevice::ReadOnly))
        return;
    QString html = QString::fromUtf8(resource.readAll());
    // Only the first "$£" is replaced, both of its characters: e.g. "src=$£x.png" with the folder
    // "/opt/h/" becomes "src=/opt/h/x.png".
    const qsizetype placeholder = html.indexOf(u"$\u00a3"_s);
    if (placeholder >= 0)
        html.replace(placeholder, 2, programFolder);
    // Set before loading, so that showPageAddress recognises the start page when its address
    // arrives and keeps the box empty.
    m_startPage = QUrl::fromLocalFile(programFolder);
    try {
        m_engine->setHtml(html, m_startPage);
    } catch (const std::exception &) {
        // The window then opens with an empty browser.
    }
}

void BrowsingTab::goToAddress()
{
    // Trimmed, so blanks alone count as empty: nothing is loaded and the bar just hides.
    const QString typed = m_addressBox->text().trimmed();
    // Words are no page: loading them would only show an error page. The bar
    // stays, with the words, for the user to mend.
    if (!typed.isEmpty() && !IsAddressText(typed)) {
        Q_EMIT statusMessage(NotAnAddressMessage(typed));
        m_addressBox->setFocus(Qt::OtherFocusReason);
        m_addressBox->selectAll();
        return;
    }
    // Clearing the modified flag lets showPageAddress overwrite the box with the address the page
    // reaches.
    m_addressBox->setModified(false);
    if (!typed.isEmpty())
        m_engine->navigate(AddressFromUserText(typed));
    setUrlBarShown(false);
}

void BrowsingTab::focusAddress()
{
    setUrlBarShown(true);
    m_addressBox->setFocus(Qt::ShortcutFocusReason);
    m_addressBox->selectAll();
}

void BrowsingTab::toggleAddressBar()
{
    setUrlBarShown(m_addressPanel->isHidden());
}

void BrowsingTab::setUrlBarShown(bool shown)
{
    // The box is reset only when a hidden bar is shown; showing a bar that is already visible
    // keeps what was typed.
    if (shown && m_addressPanel->isHidden()) {
        // What was typed and left is gone: the bar shows where the browser is.
        m_addressBox->setText(m_pageAddress);
        m_addressBox->setModified(false);
    }
    m_addressPanel->setVisible(shown);
}

void BrowsingTab::goBack()
{
    try {
        m_engine->goBack();
    } catch (const std::exception &) {
        // No earlier page: nothing to do.
    }
}

void BrowsingTab::goForward()
{
    try {
        m_engine->goForward();
    } catch (const std::exception &) {
        // No later page: nothing to do.
    }
}

void BrowsingTab::showCompletedAddress(const QUrl &url)
{
    showPageAddress(url);
}

void BrowsingTab::showPageAddress(const QUrl &url)
{
    if (url.isEmpty())
        return;
    // The start page is written into the browser and has no address of its
    // own: the box stays empty, ready for one.
    const bool startPage = url == m_startPage || url.scheme() == u"data" || url.scheme() == u"about";
    m_pageAddress = startPage ? QString() : url.toString();
    // The user counts as typing while the box has focus and was edited since its last setText or
    // setModified(false), both of which clear the flag.
    const bool typing = m_addressBox->hasFocus() && m_addressBox->isModified();
    if (!typing)
        m_addressBox->setText(m_pageAddress);
}

PageContext BrowsingTab::currentSelection() const
{
    PageContext context;
    // Only the selection: without a context-menu request no link or image under the pointer is
    // known.
    context.selectedText = m_browser->page()->selectedText();
    return context;
}

QMenu *BrowsingTab::pageContextMenu(const PageContext &context, bool standard)
{
    // The plain menu is parented to the view; the caller still owns and deletes it.
    QMenu *menu = standard ? m_browser->createStandardContextMenu() : new QMenu(m_browser);
    Q_EMIT contextMenuAboutToShow(menu, context);
    return menu;
}

bool BrowsingTab::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_toolPanel && event->type() == QEvent::Resize)
        placeUrlBarButton();
    return QWidget::eventFilter(watched, event);
}

void BrowsingTab::placeUrlBarButton()
{
    // Placed 32 pixels in from the panel's right edge and centred in the strip's height: a panel
    // 800 wide puts it at x 768. raise keeps it above the row's widgets.
    m_hideAddressButton->move(m_toolPanel->width() - 32, (ToolStrip::Height - HideUrlButtonSize) / 2);
    m_hideAddressButton->raise();
}

} // namespace harvexa
