/*
 * Builds the Template tab's editor over the shared TemplateDocument: a tool strip of file
 * commands, the fields table on TemplateFieldsModel, the page settings, and a live preview of what
 * the template captures on the page the browser shows. Document signals refresh the controls and
 * restart a short preview timer. The page reader's updates run the preview at once, and
 * PreviewRunner reports back through previewFinished. A second timer re-marks grid duplicates when
 * the result rows change. Proposing a template may first read the next result page, then restores
 * the browser and opens the proposal as a modified, untitled template.
 */
#include "app/templatetab.h"

#include "app/appinfo.h"
#include "app/nextpagereader.h"
#include "app/pagepicker.h"
#include "app/pagesnapshot.h"
#include "app/pickbar.h"
#include "app/previewmodel.h"
#include "app/previewrunner.h"
#include "app/roomhost.h"
#include "app/templatedocument.h"
#include "app/templatefieldsmodel.h"
#include "app/toolstrip.h"
#include "app/windowsettings.h"
#include "browser/htmlengine.h"
#include "results/resultrows.h"
#include "values/phonenumbers.h"
#include "values/recordcleaner.h"
#include "workbench/proposer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace harvexa {

using namespace Qt::StringLiterals;

namespace {

// The choices offered for what the next-page element is compared on. The box is editable, so other
// text is kept as typed.
const QStringList NextPageTypes
    = {u"nextpagebytext"_s, u"nextpagebytitle"_s, u"nextpagebyid"_s, u"nextpagebyclass"_s, u"nextpagebyimage"_s};

} // namespace

TemplateTab::TemplateTab(TemplateDocument &document, HtmlEngine &engine, const ResultRows &rows, RoomHost &host,
                         QWidget *parent)
    : QWidget(parent)
    , m_document(document)
    , m_engine(engine)
    , m_rows(rows)
    , m_host(host)
    , m_page(new PageSnapshotReader(engine, this))
    , m_previewRunner(new PreviewRunner(this))
    , m_nextPageReader(new NextPageReader(engine, this))
    , m_fieldsModel(new TemplateFieldsModel(document, this))
    , m_previewModel(new PreviewModel(this))
{
    setObjectName(u"tbTemplate"_s);

    auto *splitter = new QSplitter(Qt::Vertical);
    splitter->setObjectName(u"tplSplitter"_s);
    // The editor is built before the preview, because the preview's rows copy the fields table's
    // row height.
    splitter->addWidget(buildEditor());
    splitter->addWidget(buildPreview());
    // A template's six fields and a page's first records show without
    // scrolling, whatever the preview's line says when the tab is first shown.
    splitter->setStretchFactor(0, 5);
    splitter->setStretchFactor(1, 3);
    // The starting split; the stretch factors share out any later resize.
    splitter->setSizes({500, 300});

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildStrip());
    m_notice = new QLabel;
    m_notice->setObjectName(u"tplNotice"_s);
    m_notice->setWordWrap(true);
    m_notice->setContentsMargins(10, 4, 10, 4);
    // Stays hidden until a next-page reading or a proposal's explanation has something to say.
    m_notice->hide();
    layout->addWidget(m_notice);
    m_pickBar = new PickBar;
    layout->addWidget(m_pickBar);
    // Made after the pick bar it drives. Its proposals, and its taking of the next-page element,
    // come back to this tab.
    m_picker = new PagePicker(m_document, *m_fieldsModel, *m_page, *m_pickBar, m_host, this);
    connect(m_picker, &PagePicker::proposed, this, &TemplateTab::showRequested);
    connect(m_picker, &PagePicker::nextPageTaken, this, &TemplateTab::showPageSettings);
    layout->addWidget(splitter, 1);

    // One dialog is kept for the tab's whole life, and saveAs() points it at the current file each
    // time.
    m_saveDialog = new QFileDialog(this, u"Save the QXT template"_s);
    m_saveDialog->setObjectName(u"tplSaveDialog"_s);
    m_saveDialog->setOption(QFileDialog::DontUseNativeDialog);
    m_saveDialog->setAcceptMode(QFileDialog::AcceptSave);
    m_saveDialog->setNameFilter(u"QXT template (*.qxt)"_s);
    m_saveDialog->setDefaultSuffix(u"qxt"_s);

    // Ctrl+S saves the template while the tab is shown.
    auto *saveKey = new QShortcut(QKeySequence::Save, this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(saveKey, &QShortcut::activated, this, [this] { m_host.guarded([this] { save(); }); });

    // Single-shot and restarted on each template change, so a burst of edits within PreviewDelayMs
    // runs one preview. A page update runs it at once.
    m_previewTimer.setSingleShot(true);
    m_previewTimer.setInterval(PreviewDelayMs);
    connect(&m_previewTimer, &QTimer::timeout, this, &TemplateTab::runPreview);
    connect(m_page, &PageSnapshotReader::updated, this, &TemplateTab::runPreview);
    connect(m_previewRunner, &PreviewRunner::finished, this, &TemplateTab::previewFinished);
    // The duplicates it marks follow the grid.
    m_gridTimer.setSingleShot(true);
    m_gridTimer.setInterval(PreviewDelayMs);
    connect(&m_gridTimer, &QTimer::timeout, this, &TemplateTab::showPreview);
    // Only the duplicate marks depend on the rows, so these restart showPreview on the last
    // computed preview rather than a new run.
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(&m_rows, signal, &m_gridTimer, qOverload<>(&QTimer::start));
    connect(&m_rows, &QAbstractItemModel::modelReset, &m_gridTimer, qOverload<>(&QTimer::start));

    connect(&m_document, &TemplateDocument::opened, this, &TemplateTab::templateOpened);
    connect(&m_document, &TemplateDocument::changed, this, &TemplateTab::templateChanged);
    // Called once by hand, since the signals only report later changes. These calls need m_title,
    // which buildStrip has already made.
    templateOpened();
    templateChanged();
}

TemplateTab::~TemplateTab() = default;

QString TemplateTab::pageText() const
{
    return m_page->page().text;
}

const PagePreview &TemplateTab::preview() const
{
    return m_previewModel->preview();
}

bool TemplateTab::previewRunning() const
{
    return m_previewRunner->running();
}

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
        std::function<void()> handler;
    } buttons[] = {
        {u"btnTplNew", u"New", u"Start a new, empty template", 70, [this] { newTemplate(); }},
        {u"btnTplSave", u"Save", u"Save the template to its file (Ctrl+S)", 70, [this] { save(); }},
        {u"btnTplSaveAs", u"Save As...", u"Save the template to another file", 90, [this] { saveAs(); }},
        {u"btnTplPropose", u"New template from this page",
         u"Propose a template from the records of the page the browser shows", 210, [this] { proposeTemplate(); }},
    };
    for (const auto &b : buttons) {
        QToolButton *button
            = StripButton(QString::fromUtf16(b.name), QString::fromUtf16(b.caption), QString(), QSize(b.width, 33));
        button->setToolTip(QString::fromUtf16(b.tip));
        stripLayout->addWidget(button);
        // The handler is copied into the connection, because the buttons array ends with this
        // function.
        connect(button, &QToolButton::clicked, this, [this, handler = b.handler] { m_host.guarded(handler); });
        // Kept so that proposeTemplate can disable it while the next page is read.
        if (button->objectName() == u"btnTplPropose"_s)
            m_proposeButton = button;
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

    m_fields = new QTableView;
    m_fields->setObjectName(u"tplFields"_s);
    m_fields->setModel(m_fieldsModel);
    m_fields->setToolTip(u"One grid column each; the first field's label also starts every record"_s);
    m_fields->setAccessibleName(u"Fields"_s);
    m_fields->verticalHeader()->setDefaultSectionSize(24);
    // Label and formula share the spare width, and the flag columns take only what their check
    // boxes need.
    m_fields->horizontalHeader()->setSectionResizeMode(TemplateFieldsModel::LabelColumn, QHeaderView::Stretch);
    m_fields->horizontalHeader()->setSectionResizeMode(TemplateFieldsModel::FormulaColumn, QHeaderView::Stretch);
    for (int c = TemplateFieldsModel::MultipleColumn; c < TemplateFieldsModel::ColumnCount; ++c)
        m_fields->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    // One whole row is selected at a time, so the current index names the field that remove and
    // move act on.
    m_fields->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_fields->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(m_fields, 1);

    auto *fieldButtons = new QHBoxLayout;
    const struct
    {
        const char16_t *name;
        const char16_t *caption;
        std::function<void()> handler;
    } buttons[] = {
        {u"btnTplAddField", u"Add field", [this] { addField(); }},
        {u"btnTplRemoveField", u"Remove field", [this] { removeSelectedField(); }},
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
    layout->addLayout(fieldButtons);
    layout->addWidget(buildPageSettings());
    return editor;
}

QWidget *TemplateTab::buildPageSettings()
{
    // textEdited fires on the user's typing but not on setText, so showPageSettings can fill these
    // edits without recording an edit.
    const auto lineEdit = [this](const QString &name, const QString &accessibleName, const QString &tip) {
        auto *edit = new QLineEdit;
        edit->setObjectName(name);
        edit->setAccessibleName(accessibleName);
        edit->setToolTip(tip);
        connect(edit, &QLineEdit::textEdited, this, &TemplateTab::pageSettingsEdited);
        return edit;
    };
    // Compact: the fields and the preview need the room.
    auto *pageBox = new QWidget;
    auto *grid = new QGridLayout(pageBox);
    grid->setContentsMargins(0, 2, 0, 0);
    grid->setVerticalSpacing(4);
    m_nextPattern = lineEdit(u"tplNextPattern"_s, u"Next page"_s,
                             u"What the next-page element reads; alternatives separated by |"_s);
    m_nextType = new QComboBox;
    m_nextType->setObjectName(u"tplNextType"_s);
    m_nextType->setEditable(true);
    m_nextType->addItems(NextPageTypes);
    m_nextType->setToolTip(u"What of the element is compared: its text, title, id, class or picture"_s);
    // The combo box and check box also fire on programmatic changes, so showPageSettings blocks
    // them while it fills them.
    connect(m_nextType, &QComboBox::currentTextChanged, this, &TemplateTab::pageSettingsEdited);
    m_nextTag = lineEdit(u"tplNextTag"_s, u"Next page tag"_s,
                         u"A further tag name whose elements may be the next-page element (INPUT, LI...)"_s);
    m_nextLinkType = lineEdit(u"tplNextLinkType"_s, u"Next page link type"_s, u"A second further tag name"_s);
    for (QLineEdit *tag : {m_nextTag, m_nextLinkType})
        tag->setMaximumWidth(70);
    m_nextDelay = new QCheckBox(u"Delay"_s);
    m_nextDelay->setObjectName(u"tplNextDelay"_s);
    connect(m_nextDelay, &QCheckBox::toggled, this, &TemplateTab::pageSettingsEdited);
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
    m_phoneToggles
        = lineEdit(u"tplPhoneToggles"_s, u"Phone-reveal links"_s,
                   u"The texts of the links that reveal hidden phone numbers; \"quote\" a text with blanks"_s);
    m_author = lineEdit(u"tplAuthor"_s, u"Author"_s, u"Who wrote the template"_s);
    grid->addWidget(new QLabel(u"Phone-reveal links:"_s), 1, 0);
    grid->addWidget(m_phoneToggles, 1, 1);
    grid->addWidget(new QLabel(u"Author:"_s), 1, 2);
    grid->addWidget(m_author, 1, 3);
    m_startAddress = lineEdit(u"tplStartAddress"_s, u"Start address"_s,
                              u"The page the browser goes to when the template is opened"_s);
    grid->addWidget(new QLabel(u"Start address:"_s), 2, 0);
    grid->addWidget(m_startAddress, 2, 1, 1, 3);
    m_detailLink = lineEdit(u"tplDetailLink"_s, u"Detail page link"_s,
                            u"The label of each record's link to its own page, whose detail fields fill the same "
                            u"row; empty: no detail pages"_s);
    // A read-only list of the detail fields' labels.
    m_detailFields = new QLabel;
    m_detailFields->setObjectName(u"tplDetailFields"_s);
    grid->addWidget(new QLabel(u"Detail link:"_s), 3, 0);
    grid->addWidget(m_detailLink, 3, 1);
    grid->addWidget(m_detailFields, 3, 2, 1, 2);
    grid->setColumnStretch(1, 3);
    grid->setColumnStretch(3, 2);

    // What a screen reader says of each control: the caption beside it.
    m_nextType->setAccessibleName(u"Next page compares"_s);
    m_nextType->lineEdit()->setAccessibleName(u"Next page compares"_s);
    m_nextType->view()->setAccessibleName(u"Next page comparisons"_s);
    return pageBox;
}

QWidget *TemplateTab::buildPreview()
{
    auto *box = new QGroupBox(u"Preview on the page the browser shows (no rows are added)"_s);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(6, 4, 6, 4);
    m_previewSummary = new QLabel;
    m_previewSummary->setObjectName(u"tplPreviewSummary"_s);
    m_previewSummary->setWordWrap(true);
    // The state before any run: no preview, an empty template, and the page not read.
    m_previewSummary->setText(PreviewSummary(PagePreview(), TemplateState(), false));
    m_preview = new QTableView;
    m_preview->setObjectName(u"tplPreview"_s);
    m_preview->setModel(m_previewModel);
    m_preview->setAccessibleName(u"Preview of the records"_s);
    m_preview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_preview->setWordWrap(false);
    m_preview->verticalHeader()->setDefaultSectionSize(m_fields->verticalHeader()->defaultSectionSize());
    layout->addWidget(m_previewSummary);
    layout->addWidget(m_preview, 1);
    return box;
}

// --- the template shown --------------------------------------------------------------

void TemplateTab::templateOpened()
{
    // A pick in progress belonged to the previous template, and so did any notice.
    m_pickBar->cancel();
    m_notice->hide();
    showPageSettings();
}

void TemplateTab::templateChanged()
{
    // A detail field picked from the page is a change of the template, not of these settings.
    showDetailFields();
    const QString name = m_document.displayName();
    // A trailing asterisk marks unsaved changes, as in "shop.qxt *". The tooltip gives the full
    // path.
    m_title->setText(name + (m_document.isModified() ? u" *"_s : QString()));
    m_title->setToolTip(m_document.path());
    // The proposer's tags too, for "New template from this page".
    m_page->setElementTags(NextPageCandidateTags(m_document.content().state) + ProposalElementTags());
    // Each change restarts the delay, so the preview follows the latest template.
    m_previewTimer.start();
}

// Fills the page settings from the document. This runs when a template opens and when the picker
// takes the next-page element, not after every edit, so the user's typing is not overwritten.
void TemplateTab::showPageSettings()
{
    const TemplateContent &content = m_document.content();
    const NextPageRule &next = content.state.NextPage;
    // Shown, not edited: only the user's own changes are edits.
    const QSignalBlocker typeBlocker(m_nextType);
    const QSignalBlocker delayBlocker(m_nextDelay);
    m_nextPattern->setText(next.Pattern);
    m_nextType->setCurrentText(next.Type);
    m_nextTag->setText(next.TagName);
    m_nextLinkType->setText(next.LinkType);
    m_nextDelay->setChecked(next.Delay);
    m_phoneToggles->setText(content.state.PhoneTogglePattern);
    m_startAddress->setText(content.StartAddress);
    m_author->setText(content.Author);
    m_detailLink->setText(content.state.Detail.Link);
    showDetailFields();
}

void TemplateTab::showDetailFields()
{
    QStringList labels;
    for (const FieldSpec &field : m_document.content().state.Detail.Fields)
        labels.append(field.Label);
    m_detailFields->setText(labels.isEmpty() ? QString() : u"Detail fields: "_s + labels.join(u", "_s));
}

void TemplateTab::pageSettingsEdited()
{
    // Every control is written back on each edit, so the settings match what is shown after each
    // of the user's changes. With no template open, the edit starts a new one.
    m_document.edit([this](TemplateContent &content) {
        NextPageRule &next = content.state.NextPage;
        next.Pattern = m_nextPattern->text();
        next.Type = m_nextType->currentText();
        next.TagName = m_nextTag->text();
        next.LinkType = m_nextLinkType->text();
        next.Delay = m_nextDelay->isChecked();
        content.state.PhoneTogglePattern = m_phoneToggles->text();
        content.StartAddress = m_startAddress->text();
        content.Author = m_author->text();
        content.state.Detail.Link = m_detailLink->text();
    });
}

// True when the caller may go on: nothing is unsaved, the user chose Discard, or the save
// succeeded. Cancel, a cancelled save dialog or a failed write return false and leave the template
// as it is.
bool TemplateTab::maybeSave()
{
    if (!m_document.isModified())
        return true;
    const QMessageBox::StandardButton answer = m_host.askQuestion(
        u"The template %1 has changes that have not been saved. Save them first?"_s.arg(m_document.displayName()),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
    if (answer == QMessageBox::Cancel)
        return false;
    return answer == QMessageBox::Discard || save();
}

// --- commands ----------------------------------------------------------------------

void TemplateTab::newTemplate()
{
    if (!maybeSave())
        return;
    // A blank template has one empty field and counts as unmodified.
    TemplateContent blank;
    blank.state.FieldCount = 1;
    blank.state.Fields = {FieldSpec{QString(), QString()}};
    m_document.openNew(blank, false);
}

bool TemplateTab::save()
{
    // With no file, or with only the file named by failedToOpen while nothing is open, the save
    // goes through the dialog instead of writing that file.
    if (m_document.path().isEmpty() || !m_document.isOpen())
        return saveAs();
    return writeTo(m_document.path());
}

bool TemplateTab::saveAs()
{
    // The dialog starts at the current file, or at UntitledName in the templates folder.
    const QString current = m_document.isOpen() && !m_document.path().isEmpty()
                                ? m_document.path()
                                : TemplatesFolder() + u'/' + TemplateDocument::UntitledName;
    m_saveDialog->setDirectory(QFileInfo(current).absolutePath());
    m_saveDialog->selectFile(QFileInfo(current).fileName());
    // A closed dialog or an empty selection saves nothing.
    if (!m_host.execDialog(*m_saveDialog) || m_saveDialog->selectedFiles().isEmpty())
        return false;
    return writeTo(m_saveDialog->selectedFiles().first());
}

bool TemplateTab::writeTo(const QString &fileName)
{
    // The document's reason is shown to the user, and its path and flags stay as they were.
    if (const std::optional<QString> failure = m_document.saveAs(fileName)) {
        m_host.showMessage(*failure);
        return false;
    }
    return true;
}

void TemplateTab::addField()
{
    const int row = m_fieldsModel->rowCount();
    m_fieldsModel->setField(row, FieldSpec{QString(), QString()});
    // The new field's label cell becomes current, ready to be typed in.
    m_fields->setCurrentIndex(m_fieldsModel->index(row, TemplateFieldsModel::LabelColumn));
}

void TemplateTab::removeSelectedField()
{
    // With no current row, the index is invalid and its row is -1, which removeField ignores.
    m_fieldsModel->removeField(m_fields->currentIndex().row());
}

void TemplateTab::moveFieldClick(int by)
{
    const QModelIndex current = m_fields->currentIndex();
    // by is -1 or 1. Moving the first field up gives row -1, moveField refuses, and the selection
    // stays. After a move, the same column on the new row becomes current.
    if (current.isValid() && m_fieldsModel->moveField(current.row(), current.row() + by))
        m_fields->setCurrentIndex(m_fieldsModel->index(current.row() + by, current.column()));
}

void TemplateTab::proposeTemplate()
{
    // Refused while a capture runs, since the capture turns the browser's pages.
    if (m_captureRunning) {
        m_host.showMessage(u"A template can be proposed from this page once the capture has ended."_s);
        return;
    }
    // A second click while the next page is being read does nothing.
    if (m_nextPageReader->running())
        return;
    const PageSnapshot &page = m_page->page();
    if (page.text.isEmpty()) {
        m_host.showMessage(PageNotReadMessage);
        return;
    }
    // A page read without its element list is proposed from with no elements.
    ProposalSource source{page.text, page.elements.value_or(std::vector<ElementInfo>{}), page.url};
    // The labels must fit the directory's other result pages too: the page
    // the element that reads like "next" opens is read and checked against.
    int next = -1;
    // next becomes the index of the element that reads like a next-page link. It stays -1 when
    // there is none.
    ProposeNextPage(source.elements, &next);
    if (next < 0) {
        // With empty next-page text and no problem, the proposal rests on this page alone.
        propose(source, QString(), QString());
        return;
    }
    // The button stays disabled and the notice stays shown until endReading or cancelReading runs.
    m_proposeButton->setEnabled(false);
    m_notice->setText(u"Reading the next result page to check the labels on it..."_s);
    m_notice->show();
    // A 30 second page timeout, for example, gives the reading 30000 ms.
    const int timeoutMs = m_host.settings().preferences().pageTimeoutSeconds * 1000;
    // source is copied into the callback because this function returns before the reading ends. An
    // empty text means no next page was read.
    m_nextPageReader->start(next, source.text, timeoutMs, [this, source](const QString &text, const QString &problem) {
        endReading(source.url, !text.isEmpty());
        m_host.guarded([&] { propose(source, text, problem); });
    });
}

void TemplateTab::endReading(const QUrl &first, bool pageChanged)
{
    // Undoes what proposeTemplate set up, whatever the reading's outcome.
    m_proposeButton->setEnabled(true);
    m_notice->hide();
    // The browser goes back to the page the template is proposed from: back
    // from the next page, or, where "Next" replaced the results in place, to
    // the first page's address again.
    if (m_engine.url() != first)
        m_engine.goBack();
    else if (pageChanged)
        m_engine.navigate(first);
}

bool TemplateTab::pageRead() const
{
    // A page counts as read only when both its text and its element list are there; text alone
    // does not count.
    return !m_page->page().text.isEmpty() && m_page->page().elements.has_value();
}

bool TemplateTab::readingNextPage() const
{
    return m_nextPageReader->running();
}

void TemplateTab::cancelReading()
{
    // Left where the reading was: a capture that starts turns the pages
    // itself, a window that closes shows none.
    if (m_nextPageReader->running()) {
        // The button and notice return to their normal state, as endReading would leave them, but
        // the browser is not moved.
        m_nextPageReader->cancel();
        m_proposeButton->setEnabled(true);
        m_notice->hide();
    }
}

void TemplateTab::propose(const ProposalSource &source, const QString &nextPageText, const QString &problem)
{
    const Proposal proposal = ProposeTemplate(source.text, source.elements, nextPageText);
    QString explanation = proposal.explanation;
    // The reading's problem is appended, so the user learns why only one page was used.
    if (!problem.isEmpty())
        explanation += u"\nThe next result page was not read: %1."_s.arg(problem);
    // When nothing is found, only the explanation is shown and the open template stays.
    if (!proposal.found()) {
        m_host.showMessage(explanation);
        return;
    }
    // The user is asked only once a proposal exists, and a cancel drops the proposal.
    if (!maybeSave())
        return;
    TemplateContent proposed;
    proposed.state = proposal.state;
    // The page it was made from is where it starts.
    proposed.StartAddress = source.url.toString();
    m_document.openNew(proposed, true);
    // Set after openNew, because its opened signal runs templateOpened, which hides the notice.
    m_notice->setText(explanation);
    m_notice->show();
}

void TemplateTab::addPickEntries(QMenu *menu, const PageContext &context)
{
    m_picker->addPickEntries(menu, context);
}

void TemplateTab::setCaptureRunning(bool running)
{
    // Read by proposeTemplate, which refuses while this is set.
    m_captureRunning = running;
    // A capture turns the pages itself: a proposal waiting for the next page gives up.
    if (running)
        cancelReading();
    m_page->setCaptureRunning(running);
}

// --- the preview ---------------------------------------------------------------------

void TemplateTab::runPreview()
{
    // Stopped so that a pending delay does not run the same preview again.
    m_previewTimer.stop();
    const PageSnapshot &page = m_page->page();
    PreviewInput input;
    input.pageText = page.text;
    input.page = page.url;
    input.elements = page.elements;
    input.links = page.links;
    input.leftOut = page.leftOut;
    // A label that searches long in every record holds the preview no longer than a capture.
    input.deadline = QDeadlineTimer(m_host.settings().preferences().pageTimeoutSeconds * 1000);
    // Kept to pair with the result, so previewFinished shows the preview with the state it was
    // computed for, not a template edited since.
    m_requestedState = m_document.snapshot();
    // With nothing open, the preview runs on an empty template.
    if (!m_requestedState)
        m_requestedState = std::make_shared<const TemplateState>();
    // The values as the capture would put them in the grid.
    try {
        input.recordFilter = RecordCleaner::recordFilter(
            std::make_shared<RecordCleaner>(*m_requestedState, m_host.settings().preferences().cleaning()));
    } catch (const UnknownRegionError &) {
        // The capture refuses such a region; the preview shows the values as found.
    }
    // Remembered per request, so the summary can say whether the page was read.
    m_requestedPageRead = !page.text.isEmpty();
    // The input is moved into the runner, and the result arrives through previewFinished.
    m_previewRunner->run(std::move(input), m_requestedState);
}

void TemplateTab::previewFinished(const PagePreview &preview)
{
    // The state and page-read flag of the latest request become those of the shown preview.
    m_computed = preview;
    m_previewState = m_requestedState;
    m_previewedPageRead = m_requestedPageRead;
    showPreview();
}

void TemplateTab::showPreview()
{
    m_gridTimer.stop();
    // A copy, so the duplicate marks are made fresh on each show against the grid's current rows,
    // rather than piling up on the computed preview.
    PagePreview preview = m_computed;
    MarkGridDuplicates(preview, m_rows);
    m_previewModel->show(preview, *m_previewState);
    m_preview->resizeColumnsToContents();
    m_previewSummary->setText(PreviewSummary(preview, *m_previewState, m_previewedPageRead));
    // Counts the previews shown, grid refreshes included.
    ++m_previewsRun;
}

} // namespace harvexa
