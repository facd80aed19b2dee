#include "app/mainwindow.h"

#include "app/appinfo.h"
#include "app/capturecontroller.h"
#include "app/titleeffects.h"
#include "app/onoffswitch.h"
#include "app/splashscreen.h"
#include "browser/address.h"
#include "browser/waits.h"
#include "browser/webenginehtmlengine.h"
#include "capture/extraction.h"
#include "output/outputwriter.h"
#include "results/resultrows.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDesktopServices>
#include <QDockWidget>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QScopeGuard>
#include <QScreen>
#include <QStackedWidget>
#include <QSplitter>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWebEngineView>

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

constexpr int StripHeight = 60;
constexpr int UrlBarHeight = 30;
constexpr int HideUrlButtonSize = 22;

const QString StyleSheet = uR"(
QTabWidget::pane { border: 1px solid #9db3d6; top: -1px; background: white; }
QTabBar::tab {
    width: 184px; height: 45px; padding: 0 8px; margin-right: 3px;
    border: 1px solid #9db3d6; border-bottom: none;
    border-top-left-radius: 6px; border-top-right-radius: 6px;
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f7f9fd, stop:1 #dfe8f5);
    color: #1c3563;
}
QTabBar::tab:selected {
    font-weight: bold;
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, stop:1 #edf3fc);
}
QTabBar::tab:!selected:hover { background: #fff4d6; }
QFrame#AdvPanel1 QToolButton, QFrame#PnlSave QToolButton, QFrame#pnAddress QToolButton {
    border: 1px solid #9db3d6; border-radius: 4px; padding: 2px 6px; color: #1c3563;
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, stop:1 #e3ecf8);
}
QFrame#AdvPanel1 QToolButton:hover, QFrame#PnlSave QToolButton:hover, QFrame#pnAddress QToolButton:hover {
    border-color: #e0a800;
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #fff8e1, stop:1 #ffe3a0);
}
QFrame#AdvPanel1 QToolButton:pressed, QFrame#PnlSave QToolButton:pressed, QFrame#pnAddress QToolButton:pressed {
    background: #ffd36b;
}
QFrame#AdvPanel1 QToolButton:disabled { color: #8a96a8; background: #eef1f5; border-color: #c5cfdd; }
QFrame#PnlSave QToolButton[popupMode="1"] { padding-right: 20px; }
QFrame#PnlSave QToolButton::menu-button {
    width: 16px; border-left: 1px solid #9db3d6;
    border-top-right-radius: 4px; border-bottom-right-radius: 4px;
}
QFrame#pnAddress { background: #eef3fb; border-bottom: 1px solid #c5d3ea; }
QLabel#lblAutoMode { color: #1c3563; font-weight: bold; }
QStatusBar QLabel { padding: 0 4px; }
QStatusBar::item { border-right: 1px solid #c0c8d4; }
QProgressBar { border: 1px solid #9db3d6; background: white; max-height: 12px; }
QProgressBar::chunk { background: #6699ff; }
)"_s;

// The tool strip on top of each tab: a light gradient with the program's mark
// at the top right, left of what the right edge holds (rightMargin).
class ToolStrip : public QFrame
{
public:
    ToolStrip(const QString &name, int rightMargin)
        : m_rightMargin(rightMargin)
        , m_mark(u":/images/harvexa.png"_s)
    {
        setObjectName(name);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, QColor(0xff, 0xff, 0xff));
        g.setColorAt(1, QColor(0xdd, 0xe8, 0xf7));
        p.fillRect(rect(), g);
        p.setPen(QColor(0x9d, 0xb3, 0xd6));
        p.drawLine(0, height() - 1, width(), height() - 1);

        QFont big = font();
        big.setBold(true);
        big.setPixelSize(17);
        QFont small = font();
        small.setPixelSize(11);
        const int textWidth = std::max(QFontMetrics(big).horizontalAdvance(ProductName),
                                       QFontMetrics(small).horizontalAdvance(ProductTitle()));
        const int markSize = 36;
        const int left = width() - m_rightMargin - textWidth - markSize - 8;
        if (left < 560)
            return;   // the buttons need the room
        const int top = height() - StripHeight + 12;
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawPixmap(QRect(left, top, markSize, markSize), m_mark);
        p.setFont(big);
        p.setPen(QColor(0x12, 0x3f, 0x8c));
        p.drawText(QRect(left + markSize + 8, top - 2, textWidth, 22), Qt::AlignLeft | Qt::AlignVCenter, ProductName);
        p.setFont(small);
        p.setPen(QColor(0x4a, 0x5d, 0x80));
        p.drawText(QRect(left + markSize + 8, top + 20, textWidth, 16), Qt::AlignLeft | Qt::AlignVCenter, ProductTitle());
    }

private:
    int m_rightMargin;
    QPixmap m_mark;
};

bool isLinkText(const QString &text)
{
    return text.contains(u"://"_s) || text.contains(u"mailto:"_s, Qt::CaseInsensitive);
}

// Grid cells that hold a web or mail address are drawn as links, whole, and a
// click on the text opens the address.
class LinkDelegate : public QStyledItemDelegate
{
public:
    LinkDelegate(std::function<void(const QString &)> open, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_open(std::move(open))
    {
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (isLinkText(option->text)) {
            option->font.setUnderline(true);
            option->palette.setColor(QPalette::Text, QColor(0x0b, 0x4f, 0xc8));
        }
    }

    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override
    {
        if (QStyledItemDelegate::editorEvent(event, model, option, index))
            return true;   // the check box took it
        if (event->type() != QEvent::MouseButtonRelease)
            return false;
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const QString text = index.data().toString();
        if (mouse->button() != Qt::LeftButton || !isLinkText(text))
            return false;
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QWidget *widget = opt.widget;
        const QStyle *style = widget ? widget->style() : QApplication::style();
        const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
        if (!textRect.contains(mouse->position().toPoint()))
            return false;
        m_open(text);
        return true;
    }

private:
    std::function<void(const QString &)> m_open;
};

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
    , m_programFolder(setup.programFolder)
    , m_commandLineTemplate(setup.templatePath)
    , m_rows(new ResultRows(QLocale(), this))
{
    initAppResources();
    if (!m_programFolder.isEmpty() && !m_programFolder.endsWith(u'/'))
        m_programFolder += u'/';

    setObjectName(u"QuenAddonPage"_s);
    setWindowIcon(QIcon(u":/images/harvexa.png"_s));
    setStyleSheet(StyleSheet);

    buildMenus();
    m_PgC = new QTabWidget;
    m_PgC->setObjectName(u"PgC"_s);
    m_PgC->setIconSize(QSize(32, 32));
    m_PgC->setDocumentMode(false);
    m_PgC->addTab(buildBrowsingTab(), QIcon(u":/images/tab-surf.png"_s), u"  S u r f  &&  C o l l e c t   "_s);
    m_PgC->addTab(buildSaveTab(), QIcon(u":/images/tab-save.png"_s), u"   S e l e c t  &&  S a v e   "_s);
    setCentralWidget(m_PgC);
    buildStatusBar();
    buildDebugPanel();
    buildDialogs();

    connect(m_engine, &HtmlEngine::beforeNavigate, this, &TQuenAddonPage::wbBeforeNavigate2);
    connect(m_engine, &HtmlEngine::navigateComplete, this, &TQuenAddonPage::wbNavigateComplete2);
    connect(m_engine, &HtmlEngine::documentComplete, this, &TQuenAddonPage::wbDocumentComplete);
    connect(m_engine, &HtmlEngine::downloadBegin, this, &TQuenAddonPage::wbDownloadBegin);
    connect(m_engine, &HtmlEngine::downloadComplete, this, &TQuenAddonPage::wbDownloadComplete);
    connect(m_engine, &HtmlEngine::progressChange, this, &TQuenAddonPage::wbProgressChange);

    m_titleEffects = new TitleEffects(
        *this, [this] { return m_engine->readyState() != HtmlEngine::Complete; }, [this] { return titleToRestore(); });
    m_capture = new CaptureController(*m_engine, *m_rows, this);
    connect(m_capture, &CaptureController::runStarting, this, &TQuenAddonPage::watchRun);

    m_lv->installEventFilter(this);
    m_AdvPanel1->installEventFilter(this);

    resize(792, 566 + 41 + 22);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    displaycount();
}

TQuenAddonPage::~TQuenAddonPage()
{
    // Neither the page's signals nor a run's must reach a half-destroyed window.
    delete m_capture;
    m_engine->disconnect(this);
}

HtmlEngine &TQuenAddonPage::engine()
{
    return *m_engine;
}

// --- building the window -------------------------------------------------------

QAction *TQuenAddonPage::menuEntry(QMenu *menu, const QString &name, const QString &caption,
                                   void (TQuenAddonPage::*handler)())
{
    QAction *action = menu->addAction(caption);
    action->setObjectName(name);
    connect(action, &QAction::triggered, this, [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
    return action;
}

void TQuenAddonPage::buildMenus()
{
    m_AdvToolBar1 = new QToolBar(u"QuenMenu"_s, this);
    m_AdvToolBar1->setObjectName(u"AdvToolBar1"_s);
    m_AdvToolBar1->setToolTip(u"Dockable to top. Drag to undock. Press \"Close\" to dock again..."_s);
    m_AdvToolBar1->setAllowedAreas(Qt::TopToolBarArea);
    m_AdvToolBar1->setMovable(true);
    m_AdvToolBar1->setFloatable(true);
    addToolBar(Qt::TopToolBarArea, m_AdvToolBar1);

    m_MainMenu1 = new QMenuBar;
    m_MainMenu1->setObjectName(u"MainMenu1"_s);
    m_MainMenu1->setNativeMenuBar(false);
    m_AdvToolBar1->addWidget(m_MainMenu1);

    QMenu *file = m_MainMenu1->addMenu(u"File"_s);
    file->setObjectName(u"File1"_s);
    m_openAction = menuEntry(file, u"OpenaHarvexoQXT1"_s, u"Open a Harvexo (QXT file)"_s,
                             &TQuenAddonPage::OpenaHarvexoQXT1Click);
    file->addSeparator();
    menuEntry(file, u"ClosethisWindow1"_s, u"Close Harvexa"_s, &TQuenAddonPage::ClosethisWindow1Click);

    QMenu *help = m_MainMenu1->addMenu(u"Help"_s);
    help->setObjectName(u"Help1"_s);
    connect(help, &QMenu::aboutToShow, this, &TQuenAddonPage::Help1Click);
    m_QXTfileObsolete = menuEntry(
        help, u"QXTfileObsolete"_s,
        u"If this QXT file is obsolete, just send an automated message to our technical support..."_s,
        &TQuenAddonPage::QXTfileObsoleteClick);
    help->addSeparator();
    menuEntry(help, u"OpenHelpFile1"_s, u"Open Help File"_s, &TQuenAddonPage::OpenHelpFile1Click);
    menuEntry(help, u"Goonlineforlatestonlinehelp1"_s, u"Go online for the latest help pages"_s,
              &TQuenAddonPage::Goonlineforlatestonlinehelp1Click);
    help->addSeparator();
    const struct
    {
        const char16_t *name;
        const char16_t *caption;
        const QString &address;
    } sites[] = {
        {u"HarvexaWebSite1", u"Visit the Harvexa web site", MakerSite},
        {u"TemplateSite1", u"Find and share QXT templates", TemplateSite},
    };
    for (const auto &site : sites) {
        QAction *action = help->addAction(QString::fromUtf16(site.caption));
        action->setObjectName(QString::fromUtf16(site.name));
        action->setStatusTip(site.address);
        action->setToolTip(site.address);
        connect(action, &QAction::triggered, this, [this, action] { guarded([this, action] { SiteClick(action); }); });
    }
    help->addSeparator();
    menuEntry(help, u"AboutHarvexa1"_s, u"About Harvexa..."_s, &TQuenAddonPage::AboutHarvexa1Click);

    QMenu *feedback = m_MainMenu1->addMenu(u"Feedback"_s);
    feedback->setObjectName(u"Feedback1"_s);
    menuEntry(feedback, u"LeavemessagetotheQuenTeam1"_s, u"Leave message to the QuenTeam"_s,
              &TQuenAddonPage::LeavemessagetotheQuenTeam1Click);
}

QToolButton *TQuenAddonPage::toolButton(const QString &name, const QString &caption, const QString &icon, QSize size)
{
    auto *button = new QToolButton;
    button->setObjectName(name);
    button->setText(caption);
    if (!icon.isEmpty()) {
        button->setIcon(QIcon(icon));
        button->setIconSize(QSize(24, 24));
    }
    button->setToolButtonStyle(caption.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    button->setFixedSize(size);
    return button;
}

QWidget *TQuenAddonPage::buildBrowsingTab()
{
    m_TbResult = new QWidget;
    m_TbResult->setObjectName(u"TbResult"_s);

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
    m_edURL = new QLineEdit(SearchPage);
    m_edURL->setObjectName(u"edURL"_s);
    m_btnGo = new QToolButton;
    m_btnGo->setObjectName(u"btnGo"_s);
    m_btnGo->setText(u"GO"_s);
    m_btnGo->setToolTip(u"Navigate to a Webpage"_s);
    m_btnGo->setFixedHeight(24);
    addressLayout->addWidget(urlLabel);
    addressLayout->addWidget(m_edURL, 1);
    addressLayout->addWidget(m_btnGo);
    m_pnAddress->hide();

    auto *row = new QWidget;
    row->setFixedHeight(StripHeight);
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(10, 0, 10, 0);
    rowLayout->setSpacing(6);
    m_btnNewCapture = toolButton(u"btnNewCapture"_s, u"  Capture"_s, u":/images/capture.png"_s, QSize(125, 33));
    m_btnback = toolButton(u"btnback"_s, QString(), u":/images/back.png"_s, QSize(60, 33));
    m_btnback->setToolTip(u"Back"_s);
    m_btnnext = toolButton(u"btnnext"_s, QString(), u":/images/next.png"_s, QSize(60, 33));
    m_btnnext->setToolTip(u"Forward"_s);
    auto *autoLabel = new QLabel(u"AutoMode"_s);
    autoLabel->setObjectName(u"lblAutoMode"_s);
    m_SliderOnOff = new OnOffSwitch;
    m_SliderOnOff->setObjectName(u"SliderOnOff"_s);
    m_SliderOnOff->setFixedSize(80, 33);
    m_SliderOnOff->setChecked(true);
    rowLayout->addWidget(m_btnNewCapture);
    rowLayout->addSpacing(6);
    rowLayout->addWidget(m_btnback);
    rowLayout->addWidget(m_btnnext);
    rowLayout->addSpacing(18);
    rowLayout->addWidget(autoLabel);
    rowLayout->addWidget(m_SliderOnOff);
    rowLayout->addStretch();

    // Outside the layout: it keeps its place at the right edge (FormResize).
    m_btnHideURLBar = new QToolButton(row);
    m_btnHideURLBar->setObjectName(u"btnHideURLBar"_s);
    m_btnHideURLBar->setIcon(QIcon(u":/images/url.png"_s));
    m_btnHideURLBar->setFixedSize(HideUrlButtonSize, HideUrlButtonSize);
    m_btnHideURLBar->setToolTip(u"Show URL bar to Navigate to a Specified Webpage"_s);

    panelLayout->addWidget(m_pnAddress);
    panelLayout->addWidget(row);

    m_wb = new QWebEngineView;
    m_wb->setObjectName(u"wb"_s);
    m_engine = new WebEngineHtmlEngine(m_wb->page(), this);

    auto *layout = new QVBoxLayout(m_TbResult);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_AdvPanel1);
    layout->addWidget(m_wb, 1);

    auto command = [this](void (TQuenAddonPage::*handler)()) {
        return [this, handler] { guarded([this, handler] { (this->*handler)(); }); };
    };
    connect(m_btnNewCapture, &QToolButton::clicked, this, command(&TQuenAddonPage::btncaptureClick));
    connect(m_btnback, &QToolButton::clicked, this, command(&TQuenAddonPage::btnbackClick));
    connect(m_btnnext, &QToolButton::clicked, this, command(&TQuenAddonPage::btnnextClick));
    connect(m_btnGo, &QToolButton::clicked, this, command(&TQuenAddonPage::btnGoClick));
    connect(m_btnHideURLBar, &QToolButton::clicked, this, command(&TQuenAddonPage::btnHideURLBarClick));
    return m_TbResult;
}

QWidget *TQuenAddonPage::buildSaveTab()
{
    m_tbSave = new QWidget;
    m_tbSave->setObjectName(u"tbSave"_s);

    m_PopSelection = new QMenu(this);
    m_PopSelection->setObjectName(u"PopSelection"_s);
    const struct
    {
        const char16_t *name;
        const char16_t *caption;
        QKeyCombination shortcut;
        void (TQuenAddonPage::*handler)();
    } selection[] = {
        {u"SelectAll1", u"Select &All", Qt::CTRL | Qt::Key_A, &TQuenAddonPage::SelectAll1Click},
        {u"DeselectAll1", u"&Deselect All", Qt::CTRL | Qt::Key_D, &TQuenAddonPage::DeselectAll1Click},
        {u"InverseSelection1", u"&Inverse Selection", Qt::CTRL | Qt::Key_I, &TQuenAddonPage::InverseSelection1Click},
        {u"DeleteSelection1", u"Delete Selection", Qt::CTRL | Qt::Key_X, &TQuenAddonPage::DeleteSelection1Click},
    };
    for (const auto &entry : selection) {
        QAction *action = menuEntry(m_PopSelection, QString::fromUtf16(entry.name),
                                    QString::fromUtf16(entry.caption), entry.handler);
        action->setShortcut(QKeySequence(entry.shortcut));
        // The keys also work on the results tab while the menu is closed.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        m_tbSave->addAction(action);
    }

    m_PopSave = new QMenu(this);
    m_PopSave->setObjectName(u"PopSave"_s);
    menuEntry(m_PopSave, u"btnSave"_s, u"Save data as CSV {Excel or database}"_s, &TQuenAddonPage::btnSaveClick);

    m_PnlSave = new ToolStrip(u"PnlSave"_s, 12);
    m_PnlSave->setFixedHeight(StripHeight);
    auto *strip = new QHBoxLayout(m_PnlSave);
    strip->setContentsMargins(10, 0, 10, 0);
    strip->setSpacing(8);
    m_BtnSelection = toolButton(u"BtnSelection"_s, u"   Select..."_s, u":/images/select.png"_s, QSize(125, 33));
    m_AdvToolButton1 = toolButton(u"AdvToolButton1"_s, u"   Save..."_s, u":/images/save.png"_s, QSize(125, 33));
    const std::pair<QToolButton *, QMenu *> dropDowns[] = {{m_BtnSelection, m_PopSelection},
                                                           {m_AdvToolButton1, m_PopSave}};
    for (const auto &[button, menu] : dropDowns) {
        button->setMenu(menu);
        button->setPopupMode(QToolButton::MenuButtonPopup);
        button->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(button, &QWidget::customContextMenuRequested, menu,
                [button, menu](const QPoint &pos) { menu->popup(button->mapToGlobal(pos)); });
        strip->addWidget(button);
    }
    strip->addStretch();
    connect(m_BtnSelection, &QToolButton::clicked, this, [this] { guarded([this] { BtnSelectionClick(); }); });
    connect(m_AdvToolButton1, &QToolButton::clicked, this, [this] { guarded([this] { AdvToolButton1Click(); }); });

    m_lv = new QTreeView;
    m_lv->setObjectName(u"lv"_s);
    m_lv->setModel(m_rows);
    m_lv->setRootIsDecorated(false);
    m_lv->setItemsExpandable(false);
    m_lv->setUniformRowHeights(true);
    m_lv->setAllColumnsShowFocus(true);
    m_lv->setAlternatingRowColors(true);
    m_lv->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_lv->setSelectionMode(QAbstractItemView::SingleSelection);
    m_lv->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_lv->setFocusPolicy(Qt::ClickFocus);   // the Tab key skips the grid
    m_lv->header()->setStretchLastSection(false);
    m_lv->header()->setSortIndicatorShown(true);
    m_lv->header()->setSortIndicator(0, Qt::AscendingOrder);
    m_lv->setSortingEnabled(true);
    m_lv->setItemDelegate(new LinkDelegate([this](const QString &text) { openLink(text); }, m_lv));
    // A new record puts the rows back in first-column order (unless its own
    // first value is empty); the indicator says which order the rows are in.
    connect(m_rows, &QAbstractItemModel::rowsInserted, this, [this] {
        if (!m_rows->sortedByRowText())
            return;
        const QSignalBlocker blocker(m_lv->header());
        m_lv->header()->setSortIndicator(0, Qt::AscendingOrder);
    });

    // The detail pane under the rows: the selected row's text, in full.
    m_lvDetail = new QLabel;
    m_lvDetail->setObjectName(u"lvDetail"_s);
    m_lvDetail->setWordWrap(true);
    m_lvDetail->setTextFormat(Qt::PlainText);
    m_lvDetail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_lvDetail->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_lvDetail->setStyleSheet(u"QLabel { color: blue; background: white; padding: 3px 6px; }"_s);
    m_lvDetail->setMinimumHeight(m_lvDetail->fontMetrics().lineSpacing() * 2 + 6);
    const auto showDetail = [this] {
        const QModelIndex current = m_lv->currentIndex();
        m_lvDetail->setText(current.isValid() ? m_rows->rowText(current.row()) : QString());
    };
    connect(m_lv->selectionModel(), &QItemSelectionModel::currentRowChanged, this, showDetail);
    connect(m_rows, &QAbstractItemModel::rowsRemoved, this, showDetail);
    connect(m_rows, &QAbstractItemModel::layoutChanged, this, showDetail);

    auto *split = new QSplitter(Qt::Vertical);
    split->setObjectName(u"lvSplit"_s);
    split->setChildrenCollapsible(false);
    split->addWidget(m_lv);
    split->addWidget(m_lvDetail);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 0);

    auto *layout = new QVBoxLayout(m_tbSave);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_PnlSave);
    layout->addWidget(split, 1);
    return m_tbSave;
}

void TQuenAddonPage::buildStatusBar()
{
    auto *sb = new QStatusBar;
    sb->setObjectName(u"sb"_s);
    setStatusBar(sb);
    const int widths[5] = {150, 100, 50, 50, 0};
    for (int i = 0; i < 5; ++i) {
        m_panels[i] = new QLabel;
        m_panels[i]->setObjectName(u"sbPanel%1"_s.arg(i));
        if (widths[i] > 0)
            m_panels[i]->setFixedWidth(widths[i]);
    }
    m_panels[1]->setAlignment(Qt::AlignCenter);
    m_panels[4]->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_progress = new QProgressBar;
    m_progress->setObjectName(u"sbProgress"_s);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    m_panel2 = new QStackedWidget;
    m_panel2->setObjectName(u"sbPanel2Stack"_s);
    m_panel2->setFixedWidth(widths[2]);
    m_panel2->addWidget(m_progress);
    m_panel2->addWidget(m_panels[2]);
    m_panel2->setCurrentWidget(m_progress);

    sb->addWidget(m_panels[0]);
    sb->addWidget(m_panels[1]);
    sb->addWidget(m_panel2);
    sb->addWidget(m_panels[3]);
    sb->addWidget(m_panels[4], 1);
}

void TQuenAddonPage::buildDebugPanel()
{
    m_pnlDebug = new QDockWidget(u"Debug"_s, this);
    m_pnlDebug->setObjectName(u"pnlDebug"_s);
    m_pnlDebug->setAllowedAreas(Qt::LeftDockWidgetArea);
    m_pnlDebug->setFeatures(QDockWidget::DockWidgetClosable);
    m_mmDebug = new QPlainTextEdit;
    m_mmDebug->setObjectName(u"mmDebug"_s);
    m_mmDebug->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_mmDebug->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_mmDebug->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_mmDebug->setPlainText(u"Debug Window\n------------------"_s);
    m_pnlDebug->setWidget(m_mmDebug);
    addDockWidget(Qt::LeftDockWidgetArea, m_pnlDebug);
    resizeDocks({m_pnlDebug}, {200}, Qt::Horizontal);
    m_pnlDebug->hide();
}

void TQuenAddonPage::buildDialogs()
{
    m_od = new QFileDialog(this, u"Open a Harvexo (QXT file)"_s);
    m_od->setObjectName(u"od"_s);
    m_od->setOption(QFileDialog::DontUseNativeDialog);
    m_od->setAcceptMode(QFileDialog::AcceptOpen);
    m_od->setFileMode(QFileDialog::ExistingFile);
    m_od->setNameFilter(u"*.qxt"_s);
    m_od->setDefaultSuffix(u"qxt"_s);

    m_SD = new QFileDialog(this);
    m_SD->setObjectName(u"SD"_s);
    m_SD->setOption(QFileDialog::DontUseNativeDialog);
    m_SD->setAcceptMode(QFileDialog::AcceptSave);
    m_SD->setFileMode(QFileDialog::AnyFile);
    m_SD->setNameFilters({u"Excel Spreadsheet (*.xls)"_s, u"Excel CSV format (*.csv)"_s});
    m_SD->selectNameFilter(m_SD->nameFilters().at(1));
    m_SD->setDefaultSuffix(u"xls"_s);
    m_SD->selectFile(u"Harvexa Data"_s);
    connect(m_SD, &QFileDialog::filterSelected, this,
            [this](const QString &filter) { SDTypeChange(int(m_SD->nameFilters().indexOf(filter)) + 1); });
}

// --- lifecycle ---------------------------------------------------------------

void TQuenAddonPage::FormCreate()
{
    WaitForPageToLoad(u"Initializing..."_s);
    if (QFileInfo::exists(m_programFolder + DebugMarkerFileName))
        m_pnlDebug->show();
    LoadWebResource(u"Resource_1"_s);
    if (!m_commandLineTemplate.isEmpty()) {
        m_state.FileName = m_commandLineTemplate;
        try {
            OpenCurrentQXTini(m_state.FileName, m_state, *this);
        } catch (const WaitInterrupted &) {
            throw;   // the program is closing
        } catch (const std::exception &) {
            showMessage(u"Can't load "_s + m_commandLineTemplate);
        }
    }
}

void TQuenAddonPage::LoadWebResource(const QString &resName)
{
    QFile resource(u":/"_s + resName);
    if (!resource.open(QIODevice::ReadOnly))
        return;
    QString html = QString::fromUtf8(resource.readAll());
    const qsizetype placeholder = html.indexOf(u"$\u00a3"_s);
    if (placeholder >= 0)
        html.replace(placeholder, 2, m_programFolder);
    try {
        m_engine->setHtml(html, QUrl::fromLocalFile(m_programFolder));
    } catch (const std::exception &) {
        // The window then opens with an empty browser.
    }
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
    m_PgC->setCurrentIndex(0);
    displaycount();
}

void TQuenAddonPage::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    FormResize();
}

bool TQuenAddonPage::eventFilter(QObject *watched, QEvent *event)
{
    // The grid and the tool strip get their sizes after the window does, and
    // the grid only once its tab is shown.
    if (event->type() == QEvent::Resize && (watched == m_lv || watched == m_AdvPanel1))
        FormResize();
    return QMainWindow::eventFilter(watched, event);
}

void TQuenAddonPage::FormResize()
{
    m_btnHideURLBar->move(m_AdvPanel1->width() - 32, (StripHeight - HideUrlButtonSize) / 2);
    m_btnHideURLBar->raise();

    const int w = m_lv->width();
    const int quarter = w / 4;
    const int sixteenth = w / 16;
    const int eighth = w / 8;
    const int widths[ResultRows::MinimumColumns] = {quarter,   quarter,        sixteenth, eighth,
                                                    sixteenth, sixteenth - 10, eighth,    sixteenth};
    QHeaderView *header = m_lv->header();
    for (int i = 0; i < ResultRows::MinimumColumns && i < header->count(); ++i)
        header->resizeSection(i, std::max(0, widths[i]));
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
    QMessageBox box(icon, title, text, QMessageBox::Ok, this);
    box.exec();
}

bool TQuenAddonPage::execDialog(QFileDialog &dialog)
{
    return dialog.exec() == QDialog::Accepted;
}

bool TQuenAddonPage::openExternal(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

void TQuenAddonPage::openLink(const QString &text)
{
    openExternal(QUrl::fromUserInput(text.trimmed()));
}

// --- status feedback -----------------------------------------------------------

QString TQuenAddonPage::titleToRestore() const
{
    const QString title = windowTitle();
    return title.isEmpty() ? ProductName + ProgramVersion : title;
}

void TQuenAddonPage::scrollcaption(const QString &text)
{
    m_titleEffects->scroll(text);
}

void TQuenAddonPage::FlashCaption(const QString &text)
{
    m_titleEffects->flash(text);
}

void TQuenAddonPage::displaycount()
{
    setWindowTitle(ProductTitle());
    m_panels[1]->setText(ResultRows::entriesText(m_rows->rowCount()));
}

void TQuenAddonPage::restoreTitle()
{
    m_titleEffects->finish();
    setWindowTitle(ProductTitle());
}

void TQuenAddonPage::WaitForPageToLoad(const QString &message)
{
    QPointer<TfrmSplashScreen> splash = new TfrmSplashScreen(this);
    const auto cleanup = qScopeGuard([&splash] { delete splash.data(); });
    splash->lblMessages()->setText(message);
    splash->lblTitle()->setText(splash->lblTitle()->text() + u' ' + ProgramVersion);
    splash->centre();
    splash->show();
    QCoreApplication::processEvents();
    WaitForReady(*m_engine);
    if (splash)
        splash->lblMessages()->setText(u"Fully loaded"_s);
}

bool TQuenAddonPage::autoMode() const
{
    return m_SliderOnOff->isChecked();
}

void TQuenAddonPage::showMessage(const QString &text)
{
    messageBox(QMessageBox::NoIcon, ProductName, text);
}

void TQuenAddonPage::debugLine(const QString &line)
{
    m_mmDebug->appendPlainText(line);
}

void TQuenAddonPage::showNextPageAddress(const QString &address)
{
    m_panels[4]->setText(address);
}

void TQuenAddonPage::setCaptureEnabled(bool enabled)
{
    m_captureRunning = !enabled;
    updateCaptureButton();
    // A template opened during a run would not change it; not offering the
    // command says so.
    m_openAction->setEnabled(enabled);
}

void TQuenAddonPage::updateCaptureButton()
{
    // Neither a download nor a running capture may start another capture.
    m_btnNewCapture->setEnabled(!m_downloading && !m_captureRunning);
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

void TQuenAddonPage::templateError(int, const QString &)
{
    showMessage(TemplateErrorMessage);
}

void TQuenAddonPage::recordTrace(const QString &recordText)
{
    m_Memo2 = recordText;
}

QLabel *TQuenAddonPage::statusPanel(int index) const
{
    return index >= 0 && index < 5 ? m_panels[index] : nullptr;
}

bool TQuenAddonPage::progressShown() const
{
    return m_panel2->currentWidget() == m_progress;
}

// --- template loading ------------------------------------------------------------

void TQuenAddonPage::waitForPageToLoad(const QString &message)
{
    WaitForPageToLoad(message);
}

void TQuenAddonPage::resetColumns(int fieldCount)
{
    m_rows->resetColumns(fieldCount);
}

void TQuenAddonPage::setColumnCaption(int column, const QString &caption)
{
    m_rows->setColumnCaption(column, caption);
}

void TQuenAddonPage::showAuthor(const QString &line)
{
    m_panels[4]->setText(line);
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
    m_engine->navigate(address);
}

// --- menu commands ----------------------------------------------------------------

void TQuenAddonPage::OpenaHarvexoQXT1Click()
{
    if (m_capture->isRunning())
        return;
    m_od->setDirectory(GetMyDocumentsFolder() + u"/Quen"_s);
    m_od->selectFile(u"*.qxt"_s);
    m_state.FileName.clear();
    if (!execDialog(*m_od))
        return;
    const QStringList chosen = m_od->selectedFiles();
    if (chosen.isEmpty())
        return;
    m_state.FileName = chosen.first();
    try {
        OpenCurrentQXTini(m_state.FileName, m_state, *this);
    } catch (const std::exception &) {
        showMessage(u"Invalid QXT file"_s);
    }
    m_PgC->setCurrentIndex(0);
}

void TQuenAddonPage::ClosethisWindow1Click()
{
    close();
}

void TQuenAddonPage::Help1Click()
{
    m_QXTfileObsolete->setEnabled(!m_state.FileName.isEmpty());
}

void TQuenAddonPage::QXTfileObsoleteClick()
{
    if (m_state.FileName.isEmpty())
        return;
    openExternal(ProblemReportLink(m_state.FileName));
}

void TQuenAddonPage::OpenHelpFile1Click()
{
    const QString path = m_programFolder + HelpFileName;
    if (!QFileInfo::exists(path) || !openExternal(QUrl::fromLocalFile(path)))
        messageBox(QMessageBox::Warning, u"Harvexa Error"_s, u"Couldn't find the help file!"_s);
}

void TQuenAddonPage::Goonlineforlatestonlinehelp1Click()
{
    openExternal(QUrl(OnlineHelpPage));
}

void TQuenAddonPage::SiteClick(const QAction *sender)
{
    navigate(sender->statusTip());
    m_PgC->setCurrentIndex(0);
}

void TQuenAddonPage::LeavemessagetotheQuenTeam1Click()
{
    navigate(FeedbackPage);
}

void TQuenAddonPage::AboutHarvexa1Click()
{
    showMessage(u"Version "_s + ProgramVersion);
}

// --- browsing commands ------------------------------------------------------------

RunOptions TQuenAddonPage::runOptions() const
{
    RunOptions options;
    options.captionMs = TitleEffects::ScrollSteps * TitleEffects::StepMs;
    // The flash of "Writing records to grid..." before each page is read.
    options.settleMs = TitleEffects::StepMs;
    options.autoMode = autoMode();
    return options;
}

void TQuenAddonPage::btncaptureClick()
{
    m_capture->start(m_state, runOptions(), CaptureRun::WaitForPage);
}

void TQuenAddonPage::watchRun(CaptureRun *run)
{
    m_busyBeforeRun = busy();
    setBusy(true);
    setCaptureEnabled(false);
    connect(run, &CaptureRun::caption, this, [this](const QString &text, CaptureRun::Caption effect) {
        if (effect == CaptureRun::Caption::Scroll)
            scrollcaption(text);
        else
            FlashCaption(text);
    });
    connect(run, &CaptureRun::waitStarted, this, &TQuenAddonPage::showWaitWindow);
    connect(run, &CaptureRun::waitEnded, this, &TQuenAddonPage::endWaitWindow);
    connect(run, &CaptureRun::message, this, &TQuenAddonPage::showMessage);
    connect(run, &CaptureRun::debugLine, this, &TQuenAddonPage::debugLine);
    connect(run, &CaptureRun::nextPageAddress, this, &TQuenAddonPage::showNextPageAddress);
    connect(run, &CaptureRun::templateError, this, &TQuenAddonPage::templateError);
    connect(run, &CaptureRun::recordTrace, this, &TQuenAddonPage::recordTrace);
    // Every page starts busy: the engine's events of a page turn clear the cursor.
    connect(run, &CaptureRun::pageStarted, this, [this] { setBusy(true); });
    connect(run, &CaptureRun::pageCaptured, this, [this] { displaycount(); });
    connect(m_SliderOnOff, &QAbstractButton::toggled, run, &CaptureRun::setAutoMode);
    connect(run, &CaptureRun::finished, this, [this](const RunResult &result) {
        endWaitWindow();
        // However the run ended, the window is left ready for the next one.
        restoreTitle();
        setCaptureEnabled(true);
        setBusy(m_busyBeforeRun);
        if (result.end == RunEnd::PageFailed)
            showMessage(u"This page did not load: "_s + result.error);
        else if ((result.end == RunEnd::Error || result.end == RunEnd::Timeout) && !result.error.isEmpty())
            showMessage(result.error);
    });
}

void TQuenAddonPage::showWaitWindow(const QString &message)
{
    endWaitWindow();
    auto *splash = new TfrmSplashScreen(this);
    splash->setAttribute(Qt::WA_DeleteOnClose);
    splash->lblMessages()->setText(message);
    splash->lblTitle()->setText(splash->lblTitle()->text() + u' ' + ProgramVersion);
    splash->centre();
    splash->show();
    m_waitWindow = splash;
}

void TQuenAddonPage::endWaitWindow()
{
    if (m_waitWindow)
        m_waitWindow->close();
}

void TQuenAddonPage::closeEvent(QCloseEvent *event)
{
    // The run works on this window's engine and rows: it ends with the window.
    m_capture->stop();
    QMainWindow::closeEvent(event);
}

void TQuenAddonPage::btnGoClick()
{
    const QString address = m_edURL->text().trimmed();
    if (!address.isEmpty())
        m_engine->navigate(QUrl::fromUserInput(address));
    m_pnAddress->hide();
}

void TQuenAddonPage::btnHideURLBarClick()
{
    m_pnAddress->setVisible(m_pnAddress->isHidden());
}

void TQuenAddonPage::btnbackClick()
{
    try {
        m_engine->goBack();
    } catch (const std::exception &) {
        // No earlier page: nothing to do.
    }
}

void TQuenAddonPage::btnnextClick()
{
    try {
        m_engine->goForward();
    } catch (const std::exception &) {
        // No later page: nothing to do.
    }
}

// --- results commands ---------------------------------------------------------------

void TQuenAddonPage::BtnSelectionClick()
{
    m_PopSelection->popup(QCursor::pos());
}

void TQuenAddonPage::AdvToolButton1Click()
{
    m_PopSave->popup(QCursor::pos());
}

void TQuenAddonPage::SelectAll1Click()
{
    m_rows->SelectAll();
}

void TQuenAddonPage::DeselectAll1Click()
{
    m_rows->DeselectAll();
}

void TQuenAddonPage::InverseSelection1Click()
{
    m_rows->InverseSelection();
}

void TQuenAddonPage::DeleteSelection1Click()
{
    m_panels[1]->setText(ResultRows::entriesText(m_rows->DeleteSelection()));
}

void TQuenAddonPage::btnSaveClick()
{
    if (m_rows->rowCount() == 0) {
        showMessage(u"No data to be saved!"_s);
        return;
    }
    if (m_rows->lvnotchecked()) {
        showMessage(u"No selection checked in grid!"_s);
        return;
    }
    if (!execDialog(*m_SD))
        return;
    const QStringList chosen = m_SD->selectedFiles();
    if (chosen.isEmpty())
        return;
    if (const auto failure = WriterFor(chosen.first())->write(*m_rows, chosen.first()))
        showMessage(*failure);
}

void TQuenAddonPage::SDTypeChange(int filterIndex)
{
    if (filterIndex == 1)
        m_SD->setDefaultSuffix(u"xls"_s);
    else if (filterIndex == 2)
        m_SD->setDefaultSuffix(u"csv"_s);
}

// --- browser events -----------------------------------------------------------------

void TQuenAddonPage::wbBeforeNavigate2()
{
    setCursor(Qt::WaitCursor);
    maskFloatingPointExceptions();
}

void TQuenAddonPage::wbNavigateComplete2()
{
    unsetCursor();
}

void TQuenAddonPage::wbDocumentComplete(const QUrl &url)
{
    m_edURL->setText(url.toString());
}

void TQuenAddonPage::wbDownloadBegin()
{
    setCursor(Qt::WaitCursor);
    m_panels[2]->clear();
    m_panel2->setCurrentWidget(m_progress);
    m_downloading = true;
    updateCaptureButton();
}

void TQuenAddonPage::wbProgressChange(int progress, int progressMax)
{
    // A maximum of 0 says nothing; a negative one cannot make a scale.
    if (progressMax <= 0)
        return;
    m_progress->setRange(0, progressMax);
    m_progress->setValue(progress < 0 || progress > progressMax ? 0 : progress);
}

void TQuenAddonPage::wbDownloadComplete()
{
    m_progress->setValue(0);
    m_panel2->setCurrentWidget(m_panels[2]);
    m_panels[2]->setText(u"   "_s);
    unsetCursor();
    m_downloading = false;
    updateCaptureButton();
}

} // namespace harvexa
