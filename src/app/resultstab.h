#pragma once
// The "Select & Save" tab of the main window: the check-box grid of the
// captured rows with the selected row's full text under it, and the Select
// and Save drop-downs with their commands and the save dialog.
//
// The tab shows the window's ResultRows and changes them only through its
// commands; captures add rows to the same model from elsewhere, and the grid
// follows. A command that removes rows announces the count (entriesCounted).

#include <QWidget>

class QFileDialog;
class QLabel;
class QMenu;
class QToolButton;
class QTreeView;

namespace harvexa {

class ResultRows;
class RoomHost;

class ResultsTab : public QWidget
{
    Q_OBJECT

public:
    ResultsTab(ResultRows &rows, RoomHost &host, QWidget *parent = nullptr);

    // Commands whose keys work on the whole window, whichever tab shows:
    // the window takes them in.
    QList<QAction *> windowActions() const { return {m_save}; }

    // --- commands -----------------------------------------------------------
    void BtnSelectionClick();
    void AdvToolButton1Click();
    void SelectAll1Click();
    void DeselectAll1Click();
    void InverseSelection1Click();
    void DeleteSelection1Click();
    void btnSaveClick();
    // Brings back the rows the last Delete Selection removed.
    void UndoDeleteClick();
    // The save command; true when the rows were written.
    bool save();
    // Type 1 (spreadsheet) makes "xls" the default extension, type 2 (CSV) "csv".
    void SDTypeChange(int filterIndex);

Q_SIGNALS:
    // The number of rows after a command that may have removed some.
    void entriesCounted(int count);
    // The rows were written to a file.
    void saved();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildStrip();
    QWidget *buildGrid();
    void buildSaveDialog();
    void popUnder(QToolButton *button, QMenu *menu);
    // The grid's column widths for its current width.
    void fitColumns();

    ResultRows &m_rows;
    RoomHost &m_host;

    QMenu *m_PopSelection = nullptr;
    QMenu *m_PopSave = nullptr;
    QAction *m_save = nullptr;
    QToolButton *m_BtnSelection = nullptr;
    QToolButton *m_AdvToolButton1 = nullptr;
    QTreeView *m_lv = nullptr;
    QLabel *m_lvDetail = nullptr;
    QFileDialog *m_SD = nullptr;
    QList<QList<QStringList>> m_lastDeleted;   // for Undo
};

} // namespace harvexa
