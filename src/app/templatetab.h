#pragma once
// The "Template" tab of the main window: the open template, editable, and a
// live preview of what it captures from the page the browser shows.
//
// The editor shows the fields (caption = label, formula, the five flags; a
// TemplateFieldsModel), the next-page rule, the phone-reveal links, the start
// address and the author, with New, Save and Save As. Every edit is an edit
// of the window's TemplateDocument, so the next capture takes it at once; a
// capture already running keeps the template it started with. Edits not yet
// saved are asked about before New, Open or closing drops them (maybeSave).
//
// The preview works on the page as a PageSnapshotReader read it when it
// finished loading, again after every edit, a moment after the typing stops,
// off the GUI thread (PreviewRunner) with the capture's page timeout as its
// deadline. It shows the records as a capture would cut them, each field's
// value or why it is empty (PreviewModel), marks the records the grid would
// refuse as duplicates, and names the texts too long for a line of the page
// text with the records they stood in; it never adds a row.
//
// Pick from page: the browser's context menu offers "Use as field N", "New
// field" for a selection and "Use as next page" for a link; a PagePicker
// proposes the label or the rule in the tab's PickBar with what it finds on
// the page, and the user edits it and accepts or cancels.
//
// "New template from this page" proposes a whole template from the page and
// the next result page, and opens it as a new template not yet saved.

#include "template/templatestate.h"
#include "workbench/preview.h"

#include <QTimer>
#include <QWidget>

#include <memory>

class QCheckBox;
class QComboBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QMenu;
class QTableView;
class QToolButton;

namespace harvexa {

class HtmlEngine;
class NextPageReader;
class PagePicker;
class PageSnapshotReader;
class PickBar;
class PreviewModel;
class PreviewRunner;
class ResultRows;
class RoomHost;
class TemplateDocument;
class TemplateFieldsModel;
struct PageContext;
struct PageSnapshot;

class TemplateTab : public QWidget
{
    Q_OBJECT

public:
    // How long after the last edit the preview runs again.
    static constexpr int PreviewDelayMs = 300;

    TemplateTab(TemplateDocument &document, HtmlEngine &engine, const ResultRows &rows, RoomHost &host,
                QWidget *parent = nullptr);
    ~TemplateTab() override;

    // The page text the preview works on: the page's as it finished loading.
    QString pageText() const;
    // The page the browser shows has been read whole, its elements too:
    // "New template from this page" works on it.
    bool pageRead() const;
    // What the preview last showed.
    const PagePreview &preview() const;
    // Counts the previews shown, for a test to wait for the next one.
    int previewsRun() const { return m_previewsRun; }
    // A preview is being worked out off the GUI thread.
    bool previewRunning() const;

    // While a capture runs, the tab reads the page's text only: a snapshot of
    // its elements would replace the one whose element the run is about to click.
    void setCaptureRunning(bool running);
    // Whether the next result page is being read for a proposal: the browser
    // is on it, and goes back to the first page when it has been read.
    bool readingNextPage() const;
    // Stops reading the next page; nothing is proposed.
    void cancelReading();

    // Before edits not yet saved are dropped: asks Save, Discard or Cancel.
    // True when they were saved or may go.
    bool maybeSave();

    // --- commands -----------------------------------------------------------
    void newTemplate();
    // True when the template was written.
    bool save();
    bool saveAs();
    void proposeTemplate();
    void addField();
    void removeSelectedField();
    void moveFieldClick(int by);

    // Adds the pick-from-page entries to the browser's menu (see app/pagepicker.h).
    void addPickEntries(QMenu *menu, const PageContext &context);

Q_SIGNALS:
    // The tab has something to show the user (the pick bar).
    void showRequested();

private:
    QWidget *buildStrip();
    QWidget *buildEditor();
    QWidget *buildPageSettings();
    QWidget *buildPreview();
    // Shows the document's next-page rule, reveal links, start address and author.
    void showPageSettings();
    void showDetailFields();
    // The user changed one of them.
    void pageSettingsEdited();
    void templateOpened();
    void templateChanged();
    bool writeTo(const QString &fileName);

    void runPreview();
    void previewFinished(const PagePreview &preview);
    // The last preview, with the grid's duplicates as the grid is now.
    void showPreview();

    // What a template is proposed from: the page as the tab read it.
    struct ProposalSource
    {
        QString text;
        std::vector<ElementInfo> elements;
        QUrl url;
    };
    void propose(const ProposalSource &source, const QString &nextPageText, const QString &problem);
    // The next page was read or given up: the browser goes back to `first`;
    // `pageChanged`, the page there now is not the first one's.
    void endReading(const QUrl &first, bool pageChanged);

    TemplateDocument &m_document;
    HtmlEngine &m_engine;
    const ResultRows &m_rows;
    RoomHost &m_host;

    PageSnapshotReader *m_page = nullptr;
    PreviewRunner *m_previewRunner = nullptr;
    QTimer m_previewTimer; // an edit: the preview runs again
    QTimer m_gridTimer; // the grid's rows changed: its duplicates are marked again
    PagePreview m_computed; // the last preview worked out, without the grid's duplicates
    std::shared_ptr<const TemplateState> m_previewState = std::make_shared<const TemplateState>();
    bool m_previewedPageRead = false;
    std::shared_ptr<const TemplateState> m_requestedState;
    bool m_requestedPageRead = false;
    int m_previewsRun = 0;
    bool m_captureRunning = false;

    NextPageReader *m_nextPageReader = nullptr; // reads the next page for a proposal
    TemplateFieldsModel *m_fieldsModel = nullptr;
    PreviewModel *m_previewModel = nullptr;
    PickBar *m_pickBar = nullptr;
    PagePicker *m_picker = nullptr;
    QToolButton *m_proposeButton = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_notice = nullptr; // what "New template from this page" found
    QTableView *m_fields = nullptr;
    QLineEdit *m_nextPattern = nullptr;
    QComboBox *m_nextType = nullptr;
    QLineEdit *m_nextTag = nullptr;
    QLineEdit *m_nextLinkType = nullptr;
    QCheckBox *m_nextDelay = nullptr;
    QLineEdit *m_phoneToggles = nullptr;
    QLineEdit *m_startAddress = nullptr;
    QLineEdit *m_detailLink = nullptr;
    QLabel *m_detailFields = nullptr;
    QLineEdit *m_author = nullptr;
    QTableView *m_preview = nullptr;
    QLabel *m_previewSummary = nullptr;
    QFileDialog *m_saveDialog = nullptr;
};

} // namespace harvexa
