#include "app/resultstab.h"

#include "app/accesskeys.h"
#include "app/linkdelegate.h"
#include "app/roomhost.h"
#include "app/templatedocument.h"
#include "app/toolstrip.h"
#include "app/windowsettings.h"
#include "output/outputwriter.h"
#include "results/resultrows.h"

#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QShortcut>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QSplitter>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

namespace harvexa {

using namespace Qt::StringLiterals;

ResultsTab::ResultsTab(ResultRows &rows, const TemplateDocument &document, RoomHost &host, QWidget *parent)
    : QWidget(parent)
    , m_rows(rows)
    , m_document(document)
    , m_host(host)
{
    setObjectName(u"tbSave"_s);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildStrip());
    layout->addWidget(buildGrid(), 1);
    buildSaveDialog();

    // The grid gets its width only once the tab is shown.
    m_grid->installEventFilter(this);
    m_grid->viewport()->installEventFilter(this);
    // New texts and captions may need other widths, unless the user set them.
    m_refit.setSingleShot(true);
    m_refit.setInterval(0);
    connect(&m_refit, &QTimer::timeout, this, &ResultsTab::fitColumns);
    const auto refit = [this] {
        if (!m_handSized)
            m_refit.start();
    };
    connect(&m_rows, &QAbstractItemModel::rowsInserted, this, refit);
    connect(&m_rows, &QAbstractItemModel::rowsRemoved, this, refit);
    connect(&m_rows, &QAbstractItemModel::columnsInserted, this, refit);
    connect(&m_rows, &QAbstractItemModel::headerDataChanged, this, refit);
    connect(m_grid->header(), &QHeaderView::sectionResized, this, [this] {
        if (!m_fitting)
            m_handSized = true;
    });
    // Ctrl+Z brings back what Delete Selection removed; the menu keeps its four entries.
    auto *undo = new QShortcut(QKeySequence::Undo, this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(undo, &QShortcut::activated, this, m_host.command(this, &ResultsTab::undoDelete));
    // The Delete key deletes the checked rows, as Delete Selection does. The
    // key itself, not the standard key Delete: on X11 that is also Ctrl+D,
    // which would make Deselect All's key ambiguous in the grid, and Qt runs
    // neither.
    auto *deleteKey = new QShortcut(QKeySequence(Qt::Key_Delete), m_grid, nullptr, nullptr, Qt::WidgetShortcut);
    connect(deleteKey, &QShortcut::activated, this, m_host.command(this, &ResultsTab::deleteSelection));
    // Space checks or unchecks the current row, whichever of its cells is current.
    auto *space = new QShortcut(QKeySequence(Qt::Key_Space), m_grid, nullptr, nullptr, Qt::WidgetShortcut);
    connect(space, &QShortcut::activated, this, [this] {
        const QModelIndex current = m_grid->currentIndex();
        if (current.isValid())
            m_rows.setChecked(current.row(), !m_rows.isChecked(current.row()));
    });
}

QWidget *ResultsTab::buildStrip()
{
    m_selectionMenu = new QMenu(this);
    m_selectionMenu->setObjectName(u"PopSelection"_s);
    const struct
    {
        const char16_t *name;
        const char16_t *caption;
        QKeyCombination shortcut;
        void (ResultsTab::*handler)();
    } selection[] = {
        {u"SelectAll1", u"Select &All", Qt::CTRL | Qt::Key_A, &ResultsTab::selectAll},
        {u"DeselectAll1", u"&Deselect All", Qt::CTRL | Qt::Key_D, &ResultsTab::deselectAll},
        {u"InverseSelection1", u"&Inverse Selection", Qt::CTRL | Qt::Key_I, &ResultsTab::invertSelection},
        {u"DeleteSelection1", u"Delete Selection", Qt::CTRL | Qt::Key_X, &ResultsTab::deleteSelection},
    };
    for (const auto &entry : selection) {
        QAction *action = m_host.addCommand(m_selectionMenu, QString::fromUtf16(entry.name),
                                            QString::fromUtf16(entry.caption), this, entry.handler);
        action->setShortcut(QKeySequence(entry.shortcut));
        // The keys also work on the tab while the menu is closed.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(action);
    }

    m_saveMenu = new QMenu(this);
    m_saveMenu->setObjectName(u"PopSave"_s);
    m_save = m_host.addCommand(m_saveMenu, u"btnSave"_s, u"Save data as CSV {Excel or database}"_s, this,
                               &ResultsTab::saveAll);
    // Ctrl+S saves from either tab, as Ctrl+O opens a template.
    m_save->setShortcut(QKeySequence::Save);
    m_save->setShortcutContext(Qt::ApplicationShortcut);
    m_host.addCommand(m_saveMenu, u"btnSaveChecked"_s, u"Save checked rows\u2026"_s, this,
                      &ResultsTab::saveCheckedRows);
    for (const QMenu *menu : {m_selectionMenu, m_saveMenu})
        GiveAccessKeys(menu->actions());

    auto *strip = new ToolStrip(u"PnlSave"_s, 12);
    strip->setFixedHeight(ToolStrip::Height);
    auto *stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(10, 0, 10, 0);
    stripLayout->setSpacing(8);
    m_selectionButton = StripButton(u"BtnSelection"_s, u"   Select..."_s, u":/images/select.png"_s, QSize(125, 33));
    m_saveButton = StripButton(u"AdvToolButton1"_s, u"   Save..."_s, u":/images/save.png"_s, QSize(125, 33));
    const std::pair<QToolButton *, QMenu *> dropDowns[]
        = {{m_selectionButton, m_selectionMenu}, {m_saveButton, m_saveMenu}};
    for (const auto &[button, menu] : dropDowns) {
        button->setMenu(menu);
        button->setPopupMode(QToolButton::MenuButtonPopup);
        button->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(button, &QWidget::customContextMenuRequested, menu,
                [button, menu](const QPoint &pos) { menu->popup(button->mapToGlobal(pos)); });
        stripLayout->addWidget(button);
    }
    stripLayout->addStretch();
    connect(m_selectionButton, &QToolButton::clicked, this, m_host.command(this, &ResultsTab::showSelectionMenu));
    connect(m_saveButton, &QToolButton::clicked, this, m_host.command(this, &ResultsTab::showSaveMenu));
    return strip;
}

QWidget *ResultsTab::buildGrid()
{
    m_grid = new QTreeView;
    m_grid->setObjectName(u"lv"_s);
    m_grid->setAccessibleName(u"Captured rows"_s);
    m_grid->setModel(&m_rows);
    m_grid->setRootIsDecorated(false);
    m_grid->setItemsExpandable(false);
    m_grid->setUniformRowHeights(true);
    m_grid->setAllColumnsShowFocus(true);
    m_grid->setAlternatingRowColors(true);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setFocusPolicy(Qt::StrongFocus);
    m_grid->header()->setStretchLastSection(false);
    m_grid->header()->setSortIndicatorShown(true);
    m_grid->header()->setSortIndicator(0, Qt::AscendingOrder);
    m_grid->setSortingEnabled(true);
    m_grid->setItemDelegate(new LinkDelegate(
        [this](const QString &text) { m_host.openExternalOrSay(LinkDelegate::addressOf(text)); }, m_grid));
    // A new record puts the rows back in first-column order (unless its own
    // first value is empty); the indicator says which order the rows are in.
    connect(&m_rows, &QAbstractItemModel::rowsInserted, this, [this] {
        if (!m_rows.sortedByRowText())
            return;
        const QSignalBlocker blocker(m_grid->header());
        m_grid->header()->setSortIndicator(0, Qt::AscendingOrder);
    });

    // The detail pane under the rows: the selected row's text, in full.
    m_gridDetail = new QLabel;
    m_gridDetail->setObjectName(u"lvDetail"_s);
    m_gridDetail->setAccessibleName(u"Selected row"_s);
    m_gridDetail->setWordWrap(true);
    m_gridDetail->setTextFormat(Qt::PlainText);
    m_gridDetail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_gridDetail->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_gridDetail->setStyleSheet(u"QLabel { color: blue; background: white; padding: 3px 6px; }"_s);
    m_gridDetail->setMinimumHeight(m_gridDetail->fontMetrics().lineSpacing() * 2 + 6);
    const auto showDetail = [this] {
        const QModelIndex current = m_grid->currentIndex();
        m_gridDetail->setText(current.isValid() ? m_rows.index(current.row(), 0).data().toString() : QString());
    };
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, showDetail);
    connect(&m_rows, &QAbstractItemModel::rowsRemoved, this, showDetail);
    connect(&m_rows, &QAbstractItemModel::layoutChanged, this, showDetail);

    m_gridSplit = new QSplitter(Qt::Vertical);
    m_gridSplit->setObjectName(u"lvSplit"_s);
    m_gridSplit->setChildrenCollapsible(false);
    m_gridSplit->addWidget(m_grid);
    m_gridSplit->addWidget(m_gridDetail);
    m_gridSplit->setStretchFactor(0, 1);
    m_gridSplit->setStretchFactor(1, 0);
    return m_gridSplit;
}

void ResultsTab::buildSaveDialog()
{
    m_saveDialog = new QFileDialog(this);
    m_saveDialog->setObjectName(u"SD"_s);
    m_saveDialog->setOption(QFileDialog::DontUseNativeDialog);
    m_saveDialog->setAcceptMode(QFileDialog::AcceptSave);
    m_saveDialog->setFileMode(QFileDialog::AnyFile);
    // What a file that exists becomes depends on the name typed (a database
    // is added to, any other file replaced), which the dialog cannot know
    // beforehand: the save asks its one question itself.
    m_saveDialog->setOption(QFileDialog::DontConfirmOverwrite);
    m_saveDialog->setNameFilters({u"Excel Spreadsheet (*.xls)"_s, u"Excel CSV format (*.csv)"_s,
                                  u"Excel Workbook (*.xlsx)"_s, u"JSON Lines (*.jsonl)"_s,
                                  u"SQLite database (*.sqlite *.db)"_s});
    m_saveDialog->selectNameFilter(m_saveDialog->nameFilters().at(CsvType - 1));
    saveTypeChanged(CsvType);
    m_saveDialog->selectFile(u"Harvexa Data"_s);
    connect(m_saveDialog, &QFileDialog::filterSelected, this,
            [this](const QString &filter) { saveTypeChanged(int(m_saveDialog->nameFilters().indexOf(filter)) + 1); });
}

void ResultsTab::showSelectionMenu()
{
    popUnder(m_selectionButton, m_selectionMenu);
}

void ResultsTab::showSaveMenu()
{
    popUnder(m_saveButton, m_saveMenu);
}

void ResultsTab::popUnder(QToolButton *button, QMenu *menu)
{
    // Under the button, as its arrow opens it, whether a click or a key pressed it.
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
}

void ResultsTab::selectAll()
{
    m_rows.selectAll();
}

void ResultsTab::deselectAll()
{
    m_rows.deselectAll();
}

void ResultsTab::invertSelection()
{
    m_rows.invertSelection();
}

void ResultsTab::deleteSelection()
{
    // Kept for Undo: the rows deleted last, with their parts.
    QList<QList<QStringList>> deleted;
    for (int i = 0; i < m_rows.rowCount(); ++i) {
        if (m_rows.isChecked(i))
            deleted.append(m_rows.cells(i));
    }
    if (!deleted.isEmpty())
        m_lastDeleted = std::move(deleted);
    Q_EMIT entriesCounted(m_rows.deleteSelection());
}

void ResultsTab::undoDelete()
{
    for (const QList<QStringList> &cells : std::as_const(m_lastDeleted)) {
        CapturedRecord record;
        record.cells = cells;
        m_rows.addRecord(record);
    }
    // They come back checked, as they were.
    for (int i = 0; i < m_rows.rowCount(); ++i) {
        if (m_lastDeleted.contains(m_rows.cells(i)))
            m_rows.setChecked(i, true);
    }
    m_lastDeleted.clear();
    Q_EMIT entriesCounted(m_rows.rowCount());
}

void ResultsTab::saveAll()
{
    save();
}

void ResultsTab::saveCheckedRows()
{
    saveRows(true);
}

bool ResultsTab::save()
{
    return saveRows(false);
}

bool ResultsTab::saveRows(bool checkedOnly)
{
    if (m_rows.rowCount() == 0) {
        m_host.showMessage(u"No data to be saved!"_s);
        return false;
    }
    if (m_rows.noneChecked()) {
        m_host.showMessage(u"No selection checked in grid!"_s);
        return false;
    }
    m_host.settings().openInLastFolder(*m_saveDialog, WindowSettings::Dialog::SaveRows);
    // The dialog opens on the type the user left it at: a name typed without
    // an extension gets that type's.
    saveTypeChanged(selectedType());
    if (!m_host.execDialog(*m_saveDialog))
        return false;
    const QStringList chosen = m_saveDialog->selectedFiles();
    if (chosen.isEmpty())
        return false;
    const QString file = chosen.first();

    const std::unique_ptr<ResultRows> checked = checkedOnly ? m_rows.checkedRows() : nullptr;
    const ResultRows &rows = checked ? *checked : m_rows;
    // A name's own extension decides, as it does for batch mode's output; a
    // name without a known one is written as the chosen type.
    QString format = FormatOfFileName(file);
    if (format.isEmpty())
        format = formatOfType(selectedType());
    // A database is added to, not replaced: the question says so.
    if (format == u"sqlite"_s && QFileInfo::exists(file)
        && m_host.askQuestion(addToDatabaseQuestion(file), QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
               != QMessageBox::Yes)
        return false;
    // Any other format replaces the file.
    if (format != u"sqlite"_s && QFileInfo::exists(file)
        && m_host.askQuestion(replaceFileQuestion(file), QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
               != QMessageBox::Yes)
        return false;
    OutputOptions options;
    options.tableName = QFileInfo(m_document.path()).completeBaseName();
    const auto writer = WriterFor(file, format, options);
    if (const auto failure = writer->write(rows, file)) {
        m_host.showMessage(*failure);
        return false;
    }
    // The next save opens where this one went; a failed one's folder is no such place.
    m_host.settings().rememberFolderOf(WindowSettings::Dialog::SaveRows, file);
    if (!writer->summary().isEmpty())
        m_host.showMessage(writer->summary());
    else
        Q_EMIT statusMessage(savedRowsMessage(rows.rowCount(), file));
    // Rows left out are still unsaved.
    if (rows.rowCount() == m_rows.rowCount())
        Q_EMIT saved();
    return true;
}

int ResultsTab::selectedType() const
{
    return int(m_saveDialog->nameFilters().indexOf(m_saveDialog->selectedNameFilter())) + 1;
}

QString ResultsTab::addToDatabaseQuestion(const QString &file)
{
    return u"The database %1 already exists. Add the rows to it?"_s.arg(QDir::toNativeSeparators(file));
}

QString ResultsTab::replaceFileQuestion(const QString &file)
{
    return u"The file %1 already exists. Replace it?"_s.arg(QDir::toNativeSeparators(file));
}

QString ResultsTab::savedRowsMessage(int rows, const QString &file)
{
    return (rows == 1 ? u"Saved 1 row to %2"_s : u"Saved %1 rows to %2"_s)
        .arg(QString::number(rows), QDir::toNativeSeparators(file));
}

QString ResultsTab::formatOfType(int filterIndex)
{
    switch (filterIndex) {
    case XlsxType:
        return u"xlsx"_s;
    case JsonlType:
        return u"jsonl"_s;
    case SqliteType:
        return u"sqlite"_s;
    default:
        return u"csv"_s;
    }
}

void ResultsTab::saveTypeChanged(int filterIndex)
{
    switch (filterIndex) {
    case SpreadsheetType:
        m_saveDialog->setDefaultSuffix(u"xls"_s);
        break;
    case CsvType:
        m_saveDialog->setDefaultSuffix(u"csv"_s);
        break;
    case XlsxType:
    case JsonlType:
    case SqliteType:
        m_saveDialog->setDefaultSuffix(formatOfType(filterIndex));
        break;
    default:
        return;
    }
}

QByteArray ResultsTab::splitterState() const
{
    return m_gridSplit->saveState();
}

void ResultsTab::restoreSplitterState(const QByteArray &state)
{
    m_gridSplit->restoreState(state);
}

bool ResultsTab::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Resize)
        return QWidget::eventFilter(watched, event);
    const auto *resize = static_cast<QResizeEvent *>(event);
    // Widths set by hand stay until the grid's width changes: a drag of the
    // detail pane's split line leaves them.
    if (watched == m_grid && resize->oldSize().width() != resize->size().width()) {
        m_handSized = false;
        fitColumns();
    } else if (watched == m_grid->viewport() && resize->oldSize().width() != resize->size().width() && !m_handSized) {
        // A scroll bar came or went.
        fitColumns();
    }
    return QWidget::eventFilter(watched, event);
}

void ResultsTab::fitColumns()
{
    // Each column wants room for its caption and its texts; the room the grid
    // has left goes to the columns in the shares the window always gave them
    // (a quarter for the name and the address, ...). A column no template
    // names ("--") and no row fills keeps only its caption's width. When
    // the texts need more than the grid has, each column gets its part of
    // what they need, none more than half the grid: the detail pane shows a
    // long text whole.
    constexpr int Shares[ResultRows::MinimumColumns] = {4, 4, 1, 2, 1, 1, 2, 1};
    constexpr int ShareOfFurtherColumns = 2;
    QHeaderView *header = m_grid->header();
    const int count = header->count();
    const int available = m_grid->viewport()->width();
    if (count == 0 || available <= 0)
        return;

    QList<bool> filled(count, false);
    m_rows.forEachRow([&filled, count](std::span<const QStringView> texts) {
        for (int i = 0; i < count && i < int(texts.size()); ++i)
            filled[i] = filled[i] || !texts[size_t(i)].isEmpty();
    });
    struct Column
    {
        int need = 0;
        int share = 0; // 0: no more than it needs
        int width = 0;
        bool settled = false;
    };
    QList<Column> columns(count);
    for (int i = 0; i < count; ++i) {
        Column &c = columns[i];
        const bool unused = m_rows.headerData(i, Qt::Horizontal).toString() == u"--"_s && !filled[i];
        c.need = header->sectionSizeHint(i);
        if (!unused) {
            const int texts = static_cast<const QAbstractItemView *>(m_grid)->sizeHintForColumn(i);
            c.need = std::min(std::max(c.need, texts), std::max(c.need, available / 2));
            c.share = i < ResultRows::MinimumColumns ? Shares[i] : ShareOfFurtherColumns;
        }
    }
    int totalNeed = 0;
    for (const Column &c : std::as_const(columns))
        totalNeed += c.need;

    if (totalNeed >= available) {
        for (Column &c : columns)
            c.width = int(qint64(available) * c.need / totalNeed);
    } else {
        // Columns whose share would cut their texts get what they need; the
        // others share what is left, until every share covers its column.
        int left = available;
        for (Column &c : columns) {
            if (c.share == 0) {
                c.width = c.need;
                c.settled = true;
                left -= c.need;
            }
        }
        for (;;) {
            int shares = 0;
            for (const Column &c : std::as_const(columns))
                shares += c.settled ? 0 : c.share;
            if (shares == 0)
                break;
            QList<Column *> cut;
            for (Column &c : columns) {
                if (!c.settled && qint64(left) * c.share / shares < c.need)
                    cut.append(&c);
            }
            if (cut.isEmpty()) {
                for (Column &c : columns) {
                    if (!c.settled)
                        c.width = int(qint64(left) * c.share / shares);
                }
                break;
            }
            for (Column *c : std::as_const(cut)) {
                c->width = c->need;
                c->settled = true;
                left -= c->need;
            }
        }
        // Every column settled at its need: the rest goes by the shares.
        int shares = 0;
        int unsettled = 0;
        for (const Column &c : std::as_const(columns)) {
            shares += c.share;
            unsettled += c.settled ? 0 : 1;
        }
        if (unsettled == 0 && shares > 0) {
            const int spare = left;
            for (Column &c : columns)
                c.width += int(qint64(spare) * c.share / shares);
        }
    }
    const QScopedValueRollback fitting(m_fitting, true);
    for (int i = 0; i < count; ++i)
        header->resizeSection(i, std::max(header->minimumSectionSize(), columns[i].width));
}

} // namespace harvexa
