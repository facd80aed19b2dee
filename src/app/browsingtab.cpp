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

constexpr int UrlBarHeight = 30;
constexpr int HideUrlButtonSize = 22;

} // namespace

BrowsingTab::BrowsingTab(RoomHost &host, QWidget *parent)
    : QWidget(parent)
    , m_host(host)
{
    setObjectName(u"TbResult"_s);

    m_AdvPanel1 = new ToolStrip(u"AdvPanel1"_s, 44);
    auto *panelLayout = new QVBoxLayout(m_AdvPanel1);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(0);

    m_pnAddress = new QFrame;
    m_pnAddress->setObjectName(u"pnAddress"_s);
    m_pnAddress->setFixedHeight(UrlBarHeight);
    auto *addressLayout = new QHBoxLayout(m_pnAddress);
    addressLayout->setContentsMargins(8, 3, 8, 3);
    auto *urlLabel = new QLabel(u"URL:"_s);
    urlLabel->setObjectName(u"lblURL"_s);
    m_edURL = new QLineEdit;
    m_edURL->setObjectName(u"edURL"_s);
    m_edURL->setPlaceholderText(u"Type a web address or a file's path"_s);
    m_edURL->setAccessibleName(u"Address"_s);
    urlLabel->setBuddy(m_edURL);
    m_btnGo = new QToolButton;
    m_btnGo->setObjectName(u"btnGo"_s);
    m_btnGo->setText(u"GO"_s);
    m_btnGo->setToolTip(u"Navigate to a Webpage"_s);
    m_btnGo->setAccessibleName(u"Go"_s);
    m_btnGo->setFixedHeight(24);
    addressLayout->addWidget(urlLabel);
    addressLayout->addWidget(m_edURL, 1);
    addressLayout->addWidget(m_btnGo);
    m_pnAddress->hide();

    panelLayout->addWidget(m_pnAddress);
    panelLayout->addWidget(buildStrip());

    m_wb = new QWebEngineView;
    m_wb->setObjectName(u"wb"_s);
    m_wb->setAccessibleName(u"Web page"_s);
    m_engine = new WebEngineHtmlEngine(m_wb->page(), this);
    m_wb->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_wb, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        PageContext context = currentSelection();
        if (const QWebEngineContextMenuRequest *request = m_wb->lastContextMenuRequest()) {
            context.selectedText = request->selectedText();
            context.linkText = request->linkText();
            context.linkUrl = request->linkUrl();
            if (request->mediaType() == QWebEngineContextMenuRequest::MediaTypeImage)
                context.imageUrl = request->mediaUrl();
        }
        QMenu *menu = pageContextMenu(context, m_wb->lastContextMenuRequest() != nullptr);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_wb->mapToGlobal(pos));
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_AdvPanel1);
    layout->addWidget(m_wb, 1);

    connect(m_btnNewCapture, &QToolButton::clicked, this, &BrowsingTab::captureClicked);
    connect(m_btnStop, &QToolButton::clicked, this, &BrowsingTab::stopClicked);
    connect(m_btnback, &QToolButton::clicked, this, m_host.command(this, &BrowsingTab::btnbackClick));
    connect(m_btnnext, &QToolButton::clicked, this, m_host.command(this, &BrowsingTab::btnnextClick));
    connect(m_btnGo, &QToolButton::clicked, this, m_host.command(this, &BrowsingTab::btnGoClick));
    // Enter in the address box goes there, as GO does.
    connect(m_edURL, &QLineEdit::returnPressed, this, m_host.command(this, &BrowsingTab::btnGoClick));
    // Ctrl+L and F6 bring up the address box with its text selected.
    for (const QKeySequence &keys : {QKeySequence(Qt::CTRL | Qt::Key_L), QKeySequence(Qt::Key_F6)}) {
        auto *focusAddress = new QShortcut(keys, this, nullptr, nullptr, Qt::WindowShortcut);
        connect(focusAddress, &QShortcut::activated, this, &BrowsingTab::focusAddress);
    }
    connect(m_btnHideURLBar, &QToolButton::clicked, this, m_host.command(this, &BrowsingTab::btnHideURLBarClick));
    connect(m_SliderOnOff, &QAbstractButton::toggled, this, &BrowsingTab::autoModeChanged);

    connect(m_engine, &HtmlEngine::documentComplete, this, &BrowsingTab::wbDocumentComplete);
    // Every address the page moves to, a page turn or a link click as much as
    // a typed one, also when its load fails.
    connect(m_engine, &HtmlEngine::navigateComplete, this, &BrowsingTab::showPageAddress);
    connect(m_engine, &HtmlEngine::loadFailed, this, [this] { showPageAddress(m_engine->url()); });
    connect(m_engine, &HtmlEngine::downloadBegin, this, [this] { setDownloading(true); });
    connect(m_engine, &HtmlEngine::downloadComplete, this, [this] { setDownloading(false); });

    // The strip gets its width after the tab does.
    m_AdvPanel1->installEventFilter(this);
}

BrowsingTab::~BrowsingTab()
{
    // The engine goes before the view whose page it drives, so nothing the
    // page does while it is torn down reaches the engine or this tab.
    delete m_engine;
}

QWidget *BrowsingTab::buildStrip()
{
    auto *row = new QWidget;
    row->setFixedHeight(ToolStrip::Height);
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(10, 0, 10, 0);
    rowLayout->setSpacing(6);
    m_btnNewCapture = StripButton(u"btnNewCapture"_s, u"  Capture"_s, u":/images/capture.png"_s, QSize(125, 33));
    // Ends a running capture after the step in progress (Esc does the same).
    m_btnStop = StripButton(u"btnStop"_s, u"Stop"_s, QString(), QSize(60, 33));
    m_btnStop->setToolTip(u"Stop the capture (Esc); the rows captured so far are kept"_s);
    m_btnStop->setEnabled(false);
    m_btnback = StripButton(u"btnback"_s, QString(), u":/images/back.png"_s, QSize(60, 33));
    m_btnback->setToolTip(u"Back"_s);
    m_btnback->setAccessibleName(u"Back"_s);
    m_btnnext = StripButton(u"btnnext"_s, QString(), u":/images/next.png"_s, QSize(60, 33));
    m_btnnext->setToolTip(u"Forward"_s);
    m_btnnext->setAccessibleName(u"Forward"_s);
    auto *autoLabel = new QLabel(u"AutoMode"_s);
    autoLabel->setObjectName(u"lblAutoMode"_s);
    m_SliderOnOff = new OnOffSwitch;
    m_SliderOnOff->setObjectName(u"SliderOnOff"_s);
    m_SliderOnOff->setAccessibleName(u"Auto mode"_s);
    m_SliderOnOff->setFixedSize(80, 33);
    m_SliderOnOff->setChecked(true);
    rowLayout->addWidget(m_btnNewCapture);
    rowLayout->addWidget(m_btnStop);
    rowLayout->addSpacing(6);
    rowLayout->addWidget(m_btnback);
    rowLayout->addWidget(m_btnnext);
    rowLayout->addSpacing(18);
    rowLayout->addWidget(autoLabel);
    rowLayout->addWidget(m_SliderOnOff);
    rowLayout->addStretch();

    // Outside the layout: it keeps its place at the right edge.
    m_btnHideURLBar = new QToolButton(row);
    m_btnHideURLBar->setObjectName(u"btnHideURLBar"_s);
    m_btnHideURLBar->setIcon(QIcon(u":/images/url.png"_s));
    m_btnHideURLBar->setFixedSize(HideUrlButtonSize, HideUrlButtonSize);
    m_btnHideURLBar->setToolTip(u"Show URL bar to Navigate to a Specified Webpage"_s);
    m_btnHideURLBar->setAccessibleName(u"Show or hide the URL bar"_s);
    return row;
}

HtmlEngine &BrowsingTab::engine() const
{
    return *m_engine;
}

bool BrowsingTab::autoMode() const
{
    return m_SliderOnOff->isChecked();
}

void BrowsingTab::setCaptureRunning(bool running)
{
    m_captureRunning = running;
    m_btnStop->setEnabled(running);
    updateCaptureButton();
}

void BrowsingTab::setDownloading(bool downloading)
{
    m_downloading = downloading;
    updateCaptureButton();
}

void BrowsingTab::updateCaptureButton()
{
    m_btnNewCapture->setEnabled(!m_downloading && !m_captureRunning);
}

void BrowsingTab::LoadWebResource(const QString &resName, const QString &programFolder)
{
    QFile resource(u":/"_s + resName);
    if (!resource.open(QIODevice::ReadOnly))
        return;
    QString html = QString::fromUtf8(resource.readAll());
    const qsizetype placeholder = html.indexOf(u"$\u00a3"_s);
    if (placeholder >= 0)
        html.replace(placeholder, 2, programFolder);
    m_startPage = QUrl::fromLocalFile(programFolder);
    try {
        m_engine->setHtml(html, m_startPage);
    } catch (const std::exception &) {
        // The window then opens with an empty browser.
    }
}

void BrowsingTab::btnGoClick()
{
    const QString typed = m_edURL->text().trimmed();
    // Words are no page: loading them would only show an error page. The bar
    // stays, with the words, for the user to mend.
    if (!typed.isEmpty() && !IsAddressText(typed)) {
        Q_EMIT statusMessage(NotAnAddressMessage(typed));
        m_edURL->setFocus(Qt::OtherFocusReason);
        m_edURL->selectAll();
        return;
    }
    m_edURL->setModified(false);
    if (!typed.isEmpty())
        m_engine->navigate(AddressFromUserText(typed));
    setUrlBarShown(false);
}

void BrowsingTab::focusAddress()
{
    setUrlBarShown(true);
    m_edURL->setFocus(Qt::ShortcutFocusReason);
    m_edURL->selectAll();
}

void BrowsingTab::btnHideURLBarClick()
{
    setUrlBarShown(m_pnAddress->isHidden());
}

void BrowsingTab::setUrlBarShown(bool shown)
{
    if (shown && m_pnAddress->isHidden()) {
        // What was typed and left is gone: the bar shows where the browser is.
        m_edURL->setText(m_pageAddress);
        m_edURL->setModified(false);
    }
    m_pnAddress->setVisible(shown);
}

void BrowsingTab::btnbackClick()
{
    try {
        m_engine->goBack();
    } catch (const std::exception &) {
        // No earlier page: nothing to do.
    }
}

void BrowsingTab::btnnextClick()
{
    try {
        m_engine->goForward();
    } catch (const std::exception &) {
        // No later page: nothing to do.
    }
}

void BrowsingTab::wbDocumentComplete(const QUrl &url)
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
    const bool typing = m_edURL->hasFocus() && m_edURL->isModified();
    if (!typing)
        m_edURL->setText(m_pageAddress);
}

PageContext BrowsingTab::currentSelection() const
{
    PageContext context;
    context.selectedText = m_wb->page()->selectedText();
    return context;
}

QMenu *BrowsingTab::pageContextMenu(const PageContext &context, bool standard)
{
    QMenu *menu = standard ? m_wb->createStandardContextMenu() : new QMenu(m_wb);
    Q_EMIT contextMenuAboutToShow(menu, context);
    return menu;
}

bool BrowsingTab::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_AdvPanel1 && event->type() == QEvent::Resize)
        placeUrlBarButton();
    return QWidget::eventFilter(watched, event);
}

void BrowsingTab::placeUrlBarButton()
{
    m_btnHideURLBar->move(m_AdvPanel1->width() - 32, (ToolStrip::Height - HideUrlButtonSize) / 2);
    m_btnHideURLBar->raise();
}

} // namespace harvexa
