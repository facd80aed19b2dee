#pragma once
// The "Select & Save" tab of the main window: the check-box grid of the
// captured rows with the selected row's full text under it, and the Select
// and Save drop-downs with their commands and the save dialog. Save writes
// every row, Save checked rows only the checked ones, in the format of the
// file's extension or else of the type chosen in the dialog (CSV, XLSX,
// JSON Lines, SQLite); the SQLite table is named after the open template.
//
// The tab shows the window's ResultRows and changes them only through its
// commands; captures add rows to the same model from elsewhere, and the grid
// follows. A command that removes rows announces the count (entriesCounted).

#include <QAction>
#include <QKeySequence>
#include <QTimer>
#include <QWidget>

class QFileDialog;
class QLabel;
class QMenu;
class QSplitter;
class QToolButton;
class QTreeView;

namespace harvexa {

class ResultRows;
class RoomHost;
class TemplateDocument;

class ResultsTab : public QWidget
{
    Q_OBJECT

public:
    // `document` is the window's template, whose file names a database's table.
    ResultsTab(ResultRows &rows, const TemplateDocument &document, RoomHost &host, QWidget *parent = nullptr);

    // Commands whose keys work on the whole window, whichever tab shows:
    // the window takes them in.
    QList<QAction *> windowActions() const { return {m_save}; }
    // Ctrl+S saves the rows while active (the template tab takes the key for its own).
    void setSaveKeyActive(bool active) { m_save->setShortcut(active ? QKeySequence::Save : QKeySequence()); }

    // --- commands -----------------------------------------------------------
    void showSelectionMenu();
    void showSaveMenu();
    void selectAll();
    void deselectAll();
    void invertSelection();
    void deleteSelection();
    void saveAll();
    // Brings back the rows the last Delete Selection removed.
    void undoDelete();
    // Saves only the checked rows.
    void saveCheckedRows();
    // The save command; true when the rows were written.
    bool save();
    // The save dialog's types in its order, counted from 1, and the format each writes.
    enum SaveType { SpreadsheetType = 1, CsvType, XlsxType, JsonlType, SqliteType };
    static QString formatOfType(int filterIndex);
    // The type decides the extension a name typed without one gets: type 1
    // (spreadsheet) "xls", type 2 (CSV) "csv", the other types their own.
    void saveTypeChanged(int filterIndex);
    // The question before rows go into a database file that exists.
    static QString addToDatabaseQuestion(const QString &file);
    // The question before a file that exists is replaced, where the dialog did not ask it.
    static QString replaceFileQuestion(const QString &file);
    // The status line after a save: how many rows went where.
    static QString savedRowsMessage(int rows, const QString &file);

    // The grid's and the detail pane's share of the tab, to keep between runs.
    QByteArray splitterState() const;
    void restoreSplitterState(const QByteArray &state);

Q_SIGNALS:
    // The number of rows after a command that may have removed some.
    void entriesCounted(int count);
    // The rows were written to a file.
    void saved();
    // A line for the status bar: what a command did.
    void statusMessage(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildStrip();
    QWidget *buildGrid();
    void buildSaveDialog();
    bool saveRows(bool checkedOnly);
    // The type chosen in the save dialog, counted from 1.
    int selectedType() const;
    void popUnder(QToolButton *button, QMenu *menu);
    // The grid's column widths for its current width, its captions and texts.
    void fitColumns();

    ResultRows &m_rows;
    const TemplateDocument &m_document;
    RoomHost &m_host;

    QMenu *m_selectionMenu = nullptr;
    QMenu *m_saveMenu = nullptr;
    QAction *m_save = nullptr;
    QToolButton *m_selectionButton = nullptr;
    QToolButton *m_saveButton = nullptr;
    QTreeView *m_grid = nullptr;
    QLabel *m_gridDetail = nullptr;
    QSplitter *m_gridSplit = nullptr;
    QFileDialog *m_saveDialog = nullptr;
    QList<QList<QStringList>> m_lastDeleted; // for Undo
    QTimer m_refit; // fits the columns once the rows' changes are in
    bool m_handSized = false; // the user set a column's width since the grid's width last changed
    bool m_fitting = false;
};

} // namespace harvexa
