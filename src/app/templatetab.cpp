#include "app/templatetab.h"

#include "app/accesskeys.h"
#include "app/appinfo.h"
#include "app/browsingtab.h"
#include "app/nextpagereader.h"
#include "app/roomhost.h"
#include "app/toolstrip.h"
#include "app/windowsettings.h"
#include "browser/htmlengine.h"
#include "results/resultrows.h"
#include "template/templateloader.h"
#include "workbench/proposer.h"

#include <QCheckBox>
#include <QPointer>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace harvexa {

using namespace Qt::StringLiterals;

namespace {

// The columns of the fields table: the label, the formula, then the flags.
enum FieldColumn { LabelColumn, FormulaColumn, MultipleColumn, EmailsColumn, HttpsColumn, PhonesColumn,
                   CapitalizedColumn, FieldColumns };

constexpr bool FieldSpec::*FlagOf[] = {nullptr, nullptr, &FieldSpec::Multiple, &FieldSpec::Emails,
                                        &FieldSpec::HTTPs, &FieldSpec::Phones, &FieldSpec::Capitalized};

const QStringList NextPageTypes = {u"nextpagebytext"_s, u"nextpagebytitle"_s, u"nextpagebyid"_s,
                                   u"nextpagebyclass"_s, u"nextpagebyimage"_s};

QString hitsText(const LabelHits &hits)
{
    if (!hits.error.isEmpty())
        return hits.error;
    return u"finds a value in %1 of %2 records"_s.arg(hits.hits).arg(hits.records);
}

} // namespace

TemplateTab::TemplateTab(HtmlEngine &engine, const ResultRows &rows, RoomHost &host, QWidget *parent)
    : QWidget(parent)
    , m_engine(engine)
    , m_rows(rows)
    , m_host(host)
{
    setObjectName(u"tbTemplate"_s);

    auto *splitter = new QSplitter(Qt::Vertical);
    splitter->setObjectName(u"tplSplitter"_s);
    splitter->addWidget(buildEditor());
    splitter->addWidget(buildPreview());
    // A template's six fields and a page's first records show without scrolling.
    splitter->setStretchFactor(0, 5);
    splitter->setStretchFactor(1, 3);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildStrip());
    m_notice = new QLabel;
    m_notice->setObjectName(u"tplNotice"_s);
    m_notice->setWordWrap(true);
    m_notice->setContentsMargins(10, 4, 10, 4);
    m_notice->hide();
    layout->addWidget(m_notice);
    layout->addWidget(buildPickBar());
    layout->addWidget(splitter, 1);

    m_saveDialog = new QFileDialog(this, u"Save the QXT template"_s);
    m_saveDialog->setObjectName(u"tplSaveDialog"_s);
    m_saveDialog->setOption(QFileDialog::DontUseNativeDialog);
    m_saveDialog->setAcceptMode(QFileDialog::AcceptSave);
    m_saveDialog->setNameFilter(u"QXT template (*.qxt)"_s);
    m_saveDialog->setDefaultSuffix(u"qxt"_s);

    // Ctrl+S saves the template while the tab is shown.
    auto *saveKey = new QShortcut(QKeySequence::Save, this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(saveKey, &QShortcut::activated, this, [this] { m_host.guarded([this] { save(); }); });

    m_nextPageReader = new NextPageReader(m_engine, this);

    m_previewTimer.setSingleShot(true);
    m_previewTimer.setInterval(PreviewDelayMs);
    connect(&m_previewTimer, &QTimer::timeout, this, &TemplateTab::runPreview);
    connect(&m_engine, &HtmlEngine::documentComplete, this, &TemplateTab::readPage);
    // The duplicates it marks follow the grid.
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(&m_rows, signal, &m_previewTimer, qOverload<>(&QTimer::start));
    connect(&m_rows, &QAbstractItemModel::modelReset, &m_previewTimer, qOverload<>(&QTimer::start));

    showContent();
}

TemplateTab::~TemplateTab() = default;

// --- layout --------------------------------------------------------------------------

QWidget *TemplateTab::buildStrip()
{
    auto *strip = new ToolStrip(u"PnlTemplate"_s, 12);
    strip->setFixedHeight(ToolStrip::Height);
    auto *stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(10, 0, 10, 0);
    stripLayout->setSpacing(8);
    const struct
    {
        const char16_t *name;
        const char16_t *caption;
        const char16_t *tip;
        int width;
        void (TemplateTab::*handler)();
    } buttons[] = {
        {u"btnTplNew", u"New", u"Start a new, empty template", 70, &TemplateTab::btnNewClick},
        {u"btnTplSave", u"Save", u"Save the template to its file (Ctrl+S)", 70, nullptr},
        {u"btnTplSaveAs", u"Save As...", u"Save the template to another file", 90, nullptr},
        {u"btnTplPropose", u"New template from this page",
         u"Propose a template from the records of the page the browser shows", 210, &TemplateTab::btnProposeClick},
    };
    for (const auto &b : buttons) {
        QToolButton *button = StripButton(QString::fromUtf16(b.name), QString::fromUtf16(b.caption), QString(),
                                          QSize(b.width, 33));
        button->setToolTip(QString::fromUtf16(b.tip));
        stripLayout->addWidget(button);
        if (b.handler == &TemplateTab::btnProposeClick)
            m_proposeButton = button;
        if (b.handler)
            connect(button, &QToolButton::clicked, this, m_host.command(this, b.handler));
        else if (QString::fromUtf16(b.name) == u"btnTplSave"_s)
            connect(button, &QToolButton::clicked, this, [this] { m_host.guarded([this] { save(); }); });
        else
            connect(button, &QToolButton::clicked, this, [this] { m_host.guarded([this] { saveAs(); }); });
    }
    m_title = new QLabel;
    m_title->setObjectName(u"tplTitle"_s);
    stripLayout->addSpacing(12);
    stripLayout->addWidget(m_title, 1);
    return strip;
}

QWidget *TemplateTab::buildEditor()
{
    auto *editor = new QWidget;
    auto *layout = new QVBoxLayout(editor);
    layout->setContentsMargins(8, 6, 8, 4);
    layout->setSpacing(4);

    auto *fieldsBox = new QWidget;
    auto *fieldsLayout = new QVBoxLayout(fieldsBox);
    fieldsLayout->setContentsMargins(0, 0, 0, 0);
    fieldsLayout->setSpacing(4);
    m_fields = new QTableWidget(0, FieldColumns);
    m_fields->setObjectName(u"tplFields"_s);
    m_fields->setToolTip(u"One grid column each; the first field's label also starts every record"_s);
    m_fields->verticalHeader()->setDefaultSectionSize(24);
    m_fields->setHorizontalHeaderLabels(
        {u"Caption (label)"_s, u"Formula"_s, u"Multiple"_s, u"Emails"_s, u"HTTPs"_s, u"Phones"_s, u"Capitalized"_s});
    m_fields->horizontalHeader()->setSectionResizeMode(LabelColumn, QHeaderView::Stretch);
    m_fields->horizontalHeader()->setSectionResizeMode(FormulaColumn, QHeaderView::Stretch);
    for (int c = MultipleColumn; c < FieldColumns; ++c)
        m_fields->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    m_fields->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_fields->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(m_fields, &QTableWidget::itemChanged, this, [this] { edited(); });
    fieldsLayout->addWidget(m_fields);

    auto *fieldButtons = new QHBoxLayout;
    const struct
    {
        const char16_t *name;
        const char16_t *caption;
        std::function<void()> handler;
    } buttons[] = {
        {u"btnTplAddField", u"Add field", [this] { addFieldClick(); }},
        {u"btnTplRemoveField", u"Remove field", [this] { removeFieldClick(); }},
        {u"btnTplFieldUp", u"Move up", [this] { moveFieldClick(-1); }},
        {u"btnTplFieldDown", u"Move down", [this] { moveFieldClick(1); }},
    };
    for (const auto &b : buttons) {
        auto *button = new QPushButton(QString::fromUtf16(b.caption));
        button->setObjectName(QString::fromUtf16(b.name));
        connect(button, &QPushButton::clicked, this, [this, handler = b.handler] { m_host.guarded(handler); });
        fieldButtons->addWidget(button);
    }
    fieldButtons->addStretch();
    fieldsLayout->addLayout(fieldButtons);
    layout->addWidget(fieldsBox, 1);

    const auto lineEdit = [this](const QString &name, const QString &tip) {
        auto *edit = new QLineEdit;
        edit->setObjectName(name);
        edit->setToolTip(tip);
        connect(edit, &QLineEdit::textEdited, this, [this] { edited(); });
        return edit;
    };
    // The page settings, compact: the fields and the preview need the room.
    auto *pageBox = new QWidget;
    auto *grid = new QGridLayout(pageBox);
    grid->setContentsMargins(0, 2, 0, 0);
    grid->setVerticalSpacing(4);
    m_nextPattern = lineEdit(u"tplNextPattern"_s, u"What the next-page element reads; alternatives separated by |"_s);
    m_nextType = new QComboBox;
    m_nextType->setObjectName(u"tplNextType"_s);
    m_nextType->setEditable(true);
    m_nextType->addItems(NextPageTypes);
    m_nextType->setToolTip(u"What of the element is compared: its text, title, id, class or picture"_s);
    connect(m_nextType, &QComboBox::currentTextChanged, this, [this] { edited(); });
    m_nextTag = lineEdit(u"tplNextTag"_s, u"A further tag name whose elements may be the next-page element (INPUT, LI...)"_s);
    m_nextLinkType = lineEdit(u"tplNextLinkType"_s, u"A second further tag name"_s);
    for (QLineEdit *tag : {m_nextTag, m_nextLinkType})
        tag->setMaximumWidth(70);
    m_nextDelay = new QCheckBox(u"Delay"_s);
    m_nextDelay->setObjectName(u"tplNextDelay"_s);
    connect(m_nextDelay, &QCheckBox::toggled, this, [this] { edited(); });
    auto *nextRow = new QHBoxLayout;
    nextRow->addWidget(m_nextPattern, 3);
    nextRow->addWidget(m_nextType, 2);
    nextRow->addWidget(new QLabel(u"Tag:"_s));
    nextRow->addWidget(m_nextTag);
    nextRow->addWidget(new QLabel(u"Link type:"_s));
    nextRow->addWidget(m_nextLinkType);
    nextRow->addWidget(m_nextDelay);
    grid->addWidget(new QLabel(u"Next page:"_s), 0, 0);
    grid->addLayout(nextRow, 0, 1, 1, 3);
    m_phoneToggles = lineEdit(u"tplPhoneToggles"_s,
                              u"The texts of the links that reveal hidden phone numbers; \"quote\" a text with blanks"_s);
    m_author = lineEdit(u"tplAuthor"_s, u"Who wrote the template"_s);
    grid->addWidget(new QLabel(u"Phone-reveal links:"_s), 1, 0);
    grid->addWidget(m_phoneToggles, 1, 1);
    grid->addWidget(new QLabel(u"Author:"_s), 1, 2);
    grid->addWidget(m_author, 1, 3);
    m_startAddress = lineEdit(u"tplStartAddress"_s, u"The page the browser goes to when the template is opened"_s);
    grid->addWidget(new QLabel(u"Start address:"_s), 2, 0);
    grid->addWidget(m_startAddress, 2, 1, 1, 3);
    grid->setColumnStretch(1, 3);
    grid->setColumnStretch(3, 2);
    layout->addWidget(pageBox);

    // What a screen reader says of each control: the caption beside it.
    m_fields->setAccessibleName(u"Fields"_s);
    m_nextPattern->setAccessibleName(u"Next page"_s);
    m_nextType->setAccessibleName(u"Next page compares"_s);
    m_nextType->lineEdit()->setAccessibleName(u"Next page compares"_s);
    m_nextType->view()->setAccessibleName(u"Next page comparisons"_s);
    m_nextTag->setAccessibleName(u"Next page tag"_s);
    m_nextLinkType->setAccessibleName(u"Next page link type"_s);
    m_phoneToggles->setAccessibleName(u"Phone-reveal links"_s);
    m_author->setAccessibleName(u"Author"_s);
    m_startAddress->setAccessibleName(u"Start address"_s);
    return editor;
}

QWidget *TemplateTab::buildPickBar()
{
    m_pickBar = new QFrame;
    m_pickBar->setObjectName(u"tplPick"_s);
    auto *layout = new QHBoxLayout(m_pickBar);
    layout->setContentsMargins(10, 4, 10, 4);
    m_pickCaption = new QLabel;
    m_pickCaption->setObjectName(u"tplPickCaption"_s);
    m_pickText = new QLineEdit;
    m_pickText->setObjectName(u"tplPickText"_s);
    m_pickText->setAccessibleName(u"Proposed label"_s);
    connect(m_pickText, &QLineEdit::textChanged, this, &TemplateTab::updatePickHits);
    connect(m_pickText, &QLineEdit::returnPressed, this, m_host.command(this, &TemplateTab::acceptPick));
    m_pickHits = new QLabel;
    m_pickHits->setObjectName(u"tplPickHits"_s);
    auto *accept = new QPushButton(u"Accept"_s);
    accept->setObjectName(u"btnPickAccept"_s);
    connect(accept, &QPushButton::clicked, this, m_host.command(this, &TemplateTab::acceptPick));
    auto *cancel = new QPushButton(u"Cancel"_s);
    cancel->setObjectName(u"btnPickCancel"_s);
    connect(cancel, &QPushButton::clicked, this, &TemplateTab::cancelPick);
    layout->addWidget(m_pickCaption);
    layout->addWidget(m_pickText, 1);
    layout->addWidget(m_pickHits);
    layout->addWidget(accept);
    layout->addWidget(cancel);
    // Esc in the bar cancels the pick, before the window's Esc (stop the capture) sees it.
    for (QWidget *control : QList<QWidget *>{m_pickText, accept, cancel})
        control->installEventFilter(this);
    m_pickBar->hide();
    return m_pickBar;
}

bool TemplateTab::eventFilter(QObject *watched, QEvent *event)
{
    const bool escape = (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)
                        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape
                        && static_cast<QKeyEvent *>(event)->modifiers() == Qt::NoModifier;
    if (!escape)
        return QWidget::eventFilter(watched, event);
    event->accept();
    if (event->type() == QEvent::KeyPress)
        cancelPick();
    return true;
}

QWidget *TemplateTab::buildPreview()
{
    auto *box = new QGroupBox(u"Preview on the page the browser shows (no rows are added)"_s);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(6, 4, 6, 4);
    m_previewSummary = new QLabel;
    m_previewSummary->setObjectName(u"tplPreviewSummary"_s);
    m_previewSummary->setWordWrap(true);
    m_preview = new QTableWidget;
    m_preview->setObjectName(u"tplPreview"_s);
    m_preview->setAccessibleName(u"Preview of the records"_s);
    m_preview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_preview->setWordWrap(false);
    m_preview->verticalHeader()->setDefaultSectionSize(m_fields->verticalHeader()->defaultSectionSize());
    layout->addWidget(m_previewSummary);
    layout->addWidget(m_preview, 1);
    return box;
}

// --- the template shown --------------------------------------------------------------

void TemplateTab::showContent()
{
    m_showing = true;
    const TemplateState &state = m_content.state;
    m_fields->setRowCount(int(state.Fields.size()));
    for (int row = 0; row < state.Fields.size(); ++row)
        showFieldRow(row, state.Fields[row]);
    m_nextPattern->setText(state.NextPage.Pattern);
    m_nextType->setCurrentText(state.NextPage.Type);
    m_nextTag->setText(state.NextPage.TagName);
    m_nextLinkType->setText(state.NextPage.LinkType);
    m_nextDelay->setChecked(state.NextPage.Delay);
    m_phoneToggles->setText(state.PhoneTogglePattern);
    m_startAddress->setText(m_content.StartAddress);
    m_author->setText(m_content.Author);
    m_showing = false;
    updateTitle();
}

void TemplateTab::showFieldRow(int row, const FieldSpec &field)
{
    const bool showing = m_showing;
    m_showing = true;
    m_fields->setItem(row, LabelColumn, new QTableWidgetItem(field.Label));
    m_fields->setItem(row, FormulaColumn, new QTableWidgetItem(field.Formula));
    for (int c = MultipleColumn; c < FieldColumns; ++c) {
        auto *flag = new QTableWidgetItem;
        flag->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        flag->setCheckState(field.*FlagOf[c] ? Qt::Checked : Qt::Unchecked);
        m_fields->setItem(row, c, flag);
    }
    m_showing = showing;
}

void TemplateTab::edited()
{
    if (m_showing)
        return;
    TemplateState &state = m_content.state;
    state.Fields.clear();
    for (int row = 0; row < m_fields->rowCount(); ++row) {
        FieldSpec field;
        const auto text = [this, row](int column) {
            const QTableWidgetItem *item = m_fields->item(row, column);
            return item ? item->text() : QString();
        };
        field.Label = text(LabelColumn);
        field.Formula = text(FormulaColumn);
        for (int c = MultipleColumn; c < FieldColumns; ++c) {
            const QTableWidgetItem *item = m_fields->item(row, c);
            field.*FlagOf[c] = item && item->checkState() == Qt::Checked;
        }
        state.Fields.append(field);
    }
    state.FieldCount = int(state.Fields.size());
    state.NextPage.Pattern = m_nextPattern->text();
    state.NextPage.Type = m_nextType->currentText();
    state.NextPage.TagName = m_nextTag->text();
    state.NextPage.LinkType = m_nextLinkType->text();
    state.NextPage.Delay = m_nextDelay->isChecked();
    state.PhoneTogglePattern = m_phoneToggles->text();
    m_content.StartAddress = m_startAddress->text();
    const bool newAuthor = m_content.Author != m_author->text();
    m_content.Author = m_author->text();
    m_modified = true;
    updateTitle();
    Q_EMIT templateChanged(openTemplate());
    if (newAuthor)
        Q_EMIT authorChanged(m_content.Author);
    m_previewTimer.start();
}

TemplateState TemplateTab::openTemplate() const
{
    TemplateState state = m_content.state;
    state.FileName = m_fileName.isEmpty() ? UntitledName : m_fileName;
    return state;
}

void TemplateTab::setDocument(const TemplateContent &content, const QString &fileName, bool modified)
{
    cancelPick();
    m_notice->hide();
    const bool newAuthor = m_content.Author != content.Author;
    m_content = content;
    m_fileName = fileName;
    m_modified = modified;
    showContent();
    m_previewTimer.start();
    if (newAuthor)
        Q_EMIT authorChanged(m_content.Author);
}

void TemplateTab::updateTitle()
{
    const QString name = m_fileName.isEmpty() ? UntitledName : QFileInfo(m_fileName).fileName();
    m_title->setText(name + (m_modified ? u" *"_s : QString()));
    m_title->setToolTip(m_fileName);
}

void TemplateTab::showOpened(const QString &path, const TemplateState &state)
{
    TemplateContent content = ContentOf(LoadTemplate(path));
    content.state = state;
    content.state.FileName.clear();
    setDocument(content, path, false);
}

bool TemplateTab::maybeSave()
{
    if (!m_modified)
        return true;
    const QMessageBox::StandardButton answer = m_host.askQuestion(
        u"The template %1 has changes that have not been saved. Save them first?"_s.arg(
            m_fileName.isEmpty() ? UntitledName : QFileInfo(m_fileName).fileName()),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
    if (answer == QMessageBox::Cancel)
        return false;
    return answer == QMessageBox::Discard || save();
}

// --- commands ----------------------------------------------------------------------

void TemplateTab::btnNewClick()
{
    if (!maybeSave())
        return;
    TemplateContent blank;
    blank.state.FieldCount = 1;
    blank.state.Fields = {FieldSpec{QString(), QString()}};
    setDocument(blank, QString(), false);
    Q_EMIT templateChanged(openTemplate());
}

bool TemplateTab::save()
{
    if (m_fileName.isEmpty())
        return saveAs();
    return writeTo(m_fileName);
}

bool TemplateTab::saveAs()
{
    const QString current = m_fileName.isEmpty() ? TemplatesFolder() + u'/' + UntitledName : m_fileName;
    m_saveDialog->setDirectory(QFileInfo(current).absolutePath());
    m_saveDialog->selectFile(QFileInfo(current).fileName());
    if (!m_host.execDialog(*m_saveDialog) || m_saveDialog->selectedFiles().isEmpty())
        return false;
    return writeTo(m_saveDialog->selectedFiles().first());
}

bool TemplateTab::writeTo(const QString &fileName)
{
    // Saved as another file, the template keeps its own file's comments and encoding.
    if (const std::optional<QString> failure = SaveTemplate(fileName, m_content, m_fileName)) {
        m_host.showMessage(*failure);
        return false;
    }
    m_fileName = fileName;
    m_modified = false;
    updateTitle();
    // The open template now has this file's name.
    Q_EMIT templateChanged(openTemplate());
    return true;
}

void TemplateTab::addFieldClick()
{
    const int row = m_fields->rowCount();
    m_fields->insertRow(row);
    showFieldRow(row, FieldSpec{QString(), QString()});
    m_fields->setCurrentCell(row, LabelColumn);
    edited();
}

void TemplateTab::removeFieldClick()
{
    const int row = m_fields->currentRow();
    if (row < 0)
        return;
    m_fields->removeRow(row);
    edited();
}

void TemplateTab::moveFieldClick(int by)
{
    const int row = m_fields->currentRow();
    const int to = row + by;
    if (row < 0 || to < 0 || to >= m_content.state.Fields.size())
        return;
    m_content.state.Fields.swapItemsAt(row, to);
    showFieldRow(row, m_content.state.Fields[row]);
    showFieldRow(to, m_content.state.Fields[to]);
    m_fields->setCurrentCell(to, m_fields->currentColumn());
    edited();
}

void TemplateTab::btnProposeClick()
{
    if (m_captureRunning) {
        m_host.showMessage(u"A template can be proposed from this page once the capture has ended."_s);
        return;
    }
    if (m_nextPageReader->running())
        return;
    if (m_pageText.isEmpty()) {
        m_host.showMessage(u"The page's text has not been read yet; try again once the page has loaded."_s);
        return;
    }
    ProposalSource source{m_pageText, m_elements.value_or(std::vector<ElementInfo>{}), m_pageUrl};
    // The labels must fit the directory's other result pages too: the page
    // the element that reads like "next" opens is read and checked against.
    int next = -1;
    ProposeNextPage(source.elements, &next);
    if (next < 0) {
        propose(source, QString(), QString());
        return;
    }
    m_proposeButton->setEnabled(false);
    m_notice->setText(u"Reading the next result page to check the labels on it..."_s);
    m_notice->show();
    const int timeoutMs = m_host.settings().preferences().pageTimeoutSeconds * 1000;
    m_nextPageReader->start(next, timeoutMs, [this, source](const QString &text, const QString &problem) {
        m_proposeButton->setEnabled(true);
        m_notice->hide();
        // The browser goes back to the page the template is proposed from.
        if (m_engine.url() != source.url)
            m_engine.goBack();
        m_host.guarded([&] { propose(source, text, problem); });
    });
}

void TemplateTab::propose(const ProposalSource &source, const QString &nextPageText, const QString &problem)
{
    const Proposal proposal = ProposeTemplate(source.text, source.elements, nextPageText);
    QString explanation = proposal.explanation;
    if (!problem.isEmpty())
        explanation += u"\nThe next result page was not read: %1."_s.arg(problem);
    if (!proposal.found()) {
        m_host.showMessage(explanation);
        return;
    }
    if (!maybeSave())
        return;
    TemplateContent proposed;
    proposed.state = proposal.state;
    proposed.state.FileName.clear();
    // The page it was made from is where it starts.
    proposed.StartAddress = source.url.toString();
    setDocument(proposed, QString(), true);
    m_notice->setText(explanation);
    m_notice->show();
    Q_EMIT templateChanged(openTemplate());
}

// --- pick from page ----------------------------------------------------------------

void TemplateTab::addPickEntries(QMenu *menu, const PageContext &context)
{
    const QString picked = context.selectedText.trimmed();
    const QString linkText = context.linkText.trimmed();
    if (picked.isEmpty() && !context.linkUrl.isValid())
        return;
    const QList<QAction *> engineEntries = menu->actions();
    menu->addSeparator();
    const QString value = picked.isEmpty() ? linkText : picked;
    if (!value.isEmpty()) {
        const QList<FieldSpec> &fields = m_content.state.Fields;
        for (int i = 0; i < fields.size(); ++i) {
            // The field's label stands where a menu shows a shortcut.
            QAction *use = menu->addAction(u"Use as field %1\t%2"_s.arg(i + 1).arg(fields[i].Label));
            use->setObjectName(u"tplUseAsField%1"_s.arg(i + 1));
            connect(use, &QAction::triggered, this, [this, i, value] { m_host.guarded([=, this] { useAsField(i, value); }); });
        }
        QAction *add = menu->addAction(u"New field"_s);
        add->setObjectName(u"tplNewField"_s);
        connect(add, &QAction::triggered, this, [this, value] {
            m_host.guarded([=, this] { useAsField(int(m_content.state.Fields.size()), value); });
        });
    }
    PickedLink link;
    link.text = context.linkUrl.isValid() ? linkText : picked;
    link.imageName = context.imageUrl.fileName();
    QAction *next = menu->addAction(u"Use as next page"_s);
    next->setObjectName(u"tplUseAsNextPage"_s);
    connect(next, &QAction::triggered, this, [this, link] { m_host.guarded([=, this] { useAsNextPage(link); }); });
    // The engine's own entries keep their keys; ours take the letters left.
    GiveAccessKeys(menu->actions().mid(engineEntries.size()), engineEntries);
}

void TemplateTab::useAsField(int field, const QString &picked)
{
    if (m_pageText.isEmpty()) {
        m_host.showMessage(u"The page's text has not been read yet; try again once the page has loaded."_s);
        return;
    }
    const LabelProposal proposal = ProposeLabel(m_pageText, m_content.state, field, picked);
    if (!proposal.ok()) {
        m_host.showMessage(u"\"%1\" does not stand on one line of the page's text: select a shorter part of it."_s
                               .arg(picked.trimmed()));
        return;
    }
    m_pick = Pick::Field;
    m_pickField = field;
    m_pickedField = proposal.field;
    m_pickCaption->setText(field < m_content.state.Fields.size() ? u"Label of field %1:"_s.arg(field + 1)
                                                                 : u"Label of the new field:"_s);
    m_pickText->setText(proposal.field.Label);
    updatePickHits();
    m_pickBar->show();
    m_pickText->setFocus();
    Q_EMIT showRequested();
}

void TemplateTab::useAsNextPage(const PickedLink &link)
{
    const NextPageRule rule = NextPageRuleForLink(link, m_content.state.NextPage);
    if (rule.Pattern.isEmpty()) {
        m_host.showMessage(u"This link has no text, title or picture to be found by."_s);
        return;
    }
    m_pick = Pick::NextPage;
    m_pickedRule = rule;
    m_pickCaption->setText(u"Next page (%1):"_s.arg(rule.Type));
    m_pickText->setText(rule.Pattern);
    updatePickHits();
    m_pickBar->show();
    m_pickText->setFocus();
    Q_EMIT showRequested();
}

void TemplateTab::updatePickHits()
{
    if (m_pick == Pick::Field) {
        m_pickHits->setText(hitsText(CountLabelHits(m_pageText, m_content.state, m_pickField, m_pickText->text())));
    } else if (m_pick == Pick::NextPage && m_elements) {
        // What the rule would click on this page.
        TemplateState proposed = m_content.state;
        proposed.NextPage = m_pickedRule;
        proposed.NextPage.Pattern = m_pickText->text();
        const ElementInfo *next = FindNextPageElement(*m_elements, proposed);
        m_pickHits->setText(next ? u"finds the %1 element \"%2\""_s.arg(next->tagName, next->innerText.trimmed())
                                 : u"finds no element on this page"_s);
    } else {
        m_pickHits->clear();
    }
}

void TemplateTab::acceptPick()
{
    if (m_pick == Pick::None)
        return;
    TemplateState &state = m_content.state;
    if (m_pick == Pick::Field) {
        FieldSpec field = m_pickedField;
        field.Label = m_pickText->text();
        if (m_pickField >= state.Fields.size()) {
            state.Fields.append(field);
            state.FieldCount = int(state.Fields.size());
            m_fields->setRowCount(int(state.Fields.size()));
        } else {
            state.Fields[m_pickField] = field;
        }
        showFieldRow(m_pickField, field);
    } else {
        NextPageRule rule = m_pickedRule;
        rule.Pattern = m_pickText->text();
        state.NextPage = rule;
        m_showing = true;
        m_nextPattern->setText(rule.Pattern);
        m_nextType->setCurrentText(rule.Type);
        m_nextTag->setText(rule.TagName);
        m_showing = false;
    }
    cancelPick();
    edited();
}

void TemplateTab::cancelPick()
{
    m_pick = Pick::None;
    m_pickBar->hide();
}

// --- the page and the preview --------------------------------------------------------

void TemplateTab::readPage()
{
    // A page that loads while a capture reads it: the capture's reads come first.
    const quint64 read = ++m_pageRead;
    m_pageText.clear();
    m_leftOut.reset();
    m_elements.reset();
    m_links.reset();
    m_pageUrl = m_engine.url();
    QPointer<TemplateTab> self(this);
    m_engine.readPage([self, read](PageRead page, const QString &error) {
        if (!self || read != self->m_pageRead)
            return;
        self->m_pageText = error.isEmpty() ? page.text : QString();
        if (error.isEmpty())
            self->m_leftOut = std::move(page.leftOut);
        self->runPreview();
        // After a failed read nothing more is asked: the failure may be the
        // browser going away with the window.
        if (self->m_captureRunning || !error.isEmpty())
            return;
        self->m_engine.readLinks([self, read](std::vector<ElementInfo> links, const QString &error) {
            if (!self || read != self->m_pageRead || !error.isEmpty())
                return;
            self->m_links = std::move(links);
            self->readElements();
        });
    });
}

void TemplateTab::setCaptureRunning(bool running)
{
    const bool ended = m_captureRunning && !running;
    m_captureRunning = running;
    // A capture turns the pages itself: a proposal waiting for the next page gives up.
    if (running && m_nextPageReader->running()) {
        m_nextPageReader->cancel();
        m_proposeButton->setEnabled(true);
        m_notice->hide();
    }
    // The page the run ended on, read whole.
    if (ended)
        readPage();
}

void TemplateTab::readElements()
{
    const quint64 read = m_pageRead;
    // The proposer's tags too, for "New template from this page".
    QStringList tags = NextPageCandidateTags(m_content.state) + ProposalElementTags();
    tags.removeDuplicates();
    QPointer<TemplateTab> self(this);
    m_engine.readElements(tags, [self, read, tags](std::vector<ElementInfo> elements, const QString &error) {
        if (!self || read != self->m_pageRead || !error.isEmpty())
            return;
        self->m_elements = std::move(elements);
        self->m_elementTags = tags;
        self->runPreview();
    });
}

void TemplateTab::runPreview()
{
    m_previewTimer.stop();
    if (m_elements && !m_captureRunning) {
        const QStringList tags = NextPageCandidateTags(m_content.state);
        const bool covered = std::all_of(tags.cbegin(), tags.cend(),
                                         [this](const QString &tag) { return m_elementTags.contains(tag); });
        if (!covered)
            readElements();
    }
    PreviewInput input;
    input.pageText = m_pageText;
    input.page = m_pageUrl;
    input.elements = m_elements;
    input.links = m_links;
    input.leftOut = m_leftOut;
    input.grid = &m_rows;
    showPreview(PreviewPage(input, m_content.state));
}

void TemplateTab::showPreview(const PagePreview &preview)
{
    m_lastPreview = preview;
    ++m_previewsRun;
    const TemplateState &state = m_content.state;
    m_preview->clear();
    m_preview->setColumnCount(int(state.Fields.size()) + 1);
    QStringList captions{u"Record"_s};
    for (const FieldSpec &field : state.Fields)
        captions << field.Label;
    m_preview->setHorizontalHeaderLabels(captions);
    m_preview->setRowCount(int(preview.records.size()));

    const QColor duplicateBackground(0xf6, 0xdc, 0xdc);
    const QColor reasonColour(0x8a, 0x93, 0xa6);
    const QColor unshapedColour(0xb0, 0x60, 0x00);
    for (int row = 0; row < preview.records.size(); ++row) {
        const RecordPreview &record = preview.records[row];
        QString status = QString::number(record.number);
        if (record.duplicate == Duplicate::OfGrid)
            status += u" duplicate of a grid row"_s;
        else if (record.duplicate == Duplicate::OfEarlierRecord)
            status += u" duplicate of record %1"_s.arg(record.duplicateOf);
        else if (record.isEmpty())
            status += u" empty"_s;
        QString tip = record.text;
        if (record.leftOutTexts > 0) {
            status += u", %1 too long for the page text"_s.arg(record.leftOutTexts == 1 ? u"1 text"_s
                                                                  : u"%1 texts"_s.arg(record.leftOutTexts));
            tip += u"\n\nLeft out of the page text, being longer than %1 characters:"_s.arg(PageTextLineMax);
            for (const LeftOutPreview &left : preview.leftOut) {
                if (left.record == record.number)
                    tip += u"\n%1 \"%2\""_s.arg(left.element.label, left.element.text);
            }
        }
        auto *head = new QTableWidgetItem(status);
        head->setToolTip(tip);
        m_preview->setItem(row, 0, head);
        for (int f = 0; f < record.fields.size(); ++f) {
            const FieldPreview &field = record.fields[f];
            auto *cell = new QTableWidgetItem;
            if (field.isEmpty() && !field.reason.isEmpty()) {
                // An empty field says why.
                cell->setText(field.message);
                cell->setForeground(reasonColour);
                QFont italic = cell->font();
                italic.setItalic(true);
                cell->setFont(italic);
            } else {
                // Parts shown apart, as the grid shows them.
                cell->setText(field.parts.join(ResultRows::ShownPartSeparator));
                // A field without a formula has "--", which leaves every
                // value without "--" as it is: that is no news.
                const bool defaultFormula = field.reason == PreviewReason::FormulaNoMatch
                                            && state.Fields.value(f).Formula == MissingFieldText;
                if (!field.reason.isEmpty() && !defaultFormula)
                    cell->setForeground(unshapedColour);
            }
            cell->setToolTip(field.message);
            cell->setData(Qt::UserRole, field.reason);
            m_preview->setItem(row, f + 1, cell);
        }
        if (record.duplicate != Duplicate::None) {
            for (int c = 0; c < m_preview->columnCount(); ++c) {
                if (QTableWidgetItem *item = m_preview->item(row, c))
                    item->setBackground(duplicateBackground);
            }
        }
    }
    m_preview->resizeColumnsToContents();

    QStringList summary;
    if (m_pageText.isEmpty())
        summary << u"The page's text has not been read yet."_s;
    else if (!preview.error.isEmpty())
        summary << preview.errorMessage;
    else
        summary << u"%1 records, %2 new rows."_s.arg(preview.records.size()).arg(preview.rowsYielded());
    const NextPagePreview &next = preview.nextPage;
    if (next.found) {
        const QString what = next.element.innerText.trimmed().isEmpty() ? next.element.title : next.element.innerText.trimmed();
        summary << u"Next page: \"%1\" (%2%3)."_s.arg(what, next.element.tagName,
                                                    next.element.href.isEmpty() ? QString() : u", "_s + next.element.href);
    } else if (next.checked || !next.message.isEmpty()) {
        summary << u"Next page: %1"_s.arg(next.message);
    }
    if (preview.revealChecked && !state.PhoneTogglePattern.isEmpty())
        summary << u"Phone reveal: %1 links."_s.arg(preview.revealLinks.size());
    if (!preview.leftOut.isEmpty()) {
        // Why a record can be missing or hold the next one's values.
        constexpr qsizetype Named = 3;
        QStringList named;
        for (qsizetype i = 0; i < preview.leftOut.size() && i < Named; ++i) {
            const LeftOutPreview &left = preview.leftOut[i];
            named << u"%1 %2 \"%3\""_s.arg(left.record > 0 ? u"in record %1:"_s.arg(left.record)
                                                             : u"outside the records:"_s,
                                           left.element.label, left.element.text);
        }
        if (preview.leftOut.size() > Named)
            named << u"and %1 more"_s.arg(preview.leftOut.size() - Named);
        const qsizetype n = preview.leftOut.size();
        summary << u"Left out of the page text: the %1 of %2 longer than %3 characters, which no label finds (%4)."_s
                       .arg(n == 1 ? u"text"_s : u"texts"_s, n == 1 ? u"1 element"_s : u"%1 elements"_s.arg(n))
                       .arg(PageTextLineMax)
                       .arg(named.join(u"; "_s));
    }
    m_previewSummary->setText(summary.join(u' '));
}

} // namespace harvexa
