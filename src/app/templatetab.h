#pragma once
// The "Template" tab of the main window: the open template, editable, and a
// live preview of what it captures from the page the browser shows.
//
// The editor shows the fields (caption = label, formula, the five flags), the
// next-page rule, the phone-reveal links, the start address and the author,
// with New, Save and Save As. Every edit becomes the window's open template
// for the next capture at once (templateChanged); a capture already running
// keeps the template it started with. Edits not yet saved are asked about
// before New, Open or closing drops them (maybeSave).
//
// The preview runs the capture's extraction on the page text read when the
// page finished loading (read once per load), again after every edit, a
// moment after the typing stops. It shows the records as a capture would cut
// them, each field's value or why it is empty, marks the records the grid
// would refuse as duplicates, and names the texts too long for a line of the
// page text with the records they stood in; it never adds a row.
//
// Pick from page: the browser's context menu offers "Use as field N", "New
// field" for a selection and "Use as next page" for a link. The tab proposes
// the label (workbench/labelpicker.h) in its pick bar with the number of
// records it finds a value in; the user edits it and accepts or cancels.
//
// "New template from this page" proposes a whole template from the page and
// shows it as a new template not yet saved.

#include "capture/pageelements.h"
#include "template/templatewriter.h"
#include "workbench/labelpicker.h"
#include "workbench/preview.h"

#include <QTimer>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QMenu;
class QTableWidget;
class QToolButton;

namespace harvexa {

class HtmlEngine;
class NextPageReader;
class ResultRows;
class RoomHost;
struct PageContext;

class TemplateTab : public QWidget
{
    Q_OBJECT

public:
    // The name a template has until it is first saved.
    static inline const QString UntitledName = QStringLiteral("Untitled.qxt");
    // How long after the last edit the preview runs again.
    static constexpr int PreviewDelayMs = 300;

    TemplateTab(HtmlEngine &engine, const ResultRows &rows, RoomHost &host, QWidget *parent = nullptr);
    ~TemplateTab() override;

    const TemplateContent &content() const { return m_content; }
    // The file the template was opened from or saved to; empty for a new one.
    QString fileName() const { return m_fileName; }
    bool isModified() const { return m_modified; }
    // The page text the preview works on: the page's as it finished loading.
    QString pageText() const { return m_pageText; }
    // What the preview last showed.
    const PagePreview &preview() const { return m_lastPreview; }
    // Counts the previews run, for a test to wait for the next one.
    int previewsRun() const { return m_previewsRun; }

    // While a capture runs, the tab reads the page's text only: a snapshot of
    // its elements would replace the one whose element the run is about to click.
    void setCaptureRunning(bool running);

    // Shows the template the window has just opened from `path` as `state`.
    void showOpened(const QString &path, const TemplateState &state);
    // Before edits not yet saved are dropped: asks Save, Discard or Cancel.
    // True when they were saved or may go.
    bool maybeSave();

    // --- commands -----------------------------------------------------------
    void btnNewClick();
    // True when the template was written.
    bool save();
    bool saveAs();
    void btnProposeClick();
    void addFieldClick();
    void removeFieldClick();
    void moveFieldClick(int by);

    // --- pick from page ---------------------------------------------------------
    // Adds "Use as field N", "New field" and "Use as next page" to the browser's menu.
    void addPickEntries(QMenu *menu, const PageContext &context);
    // Proposes a label for field `field` (the field count for a new one) that
    // finds `picked`, in the pick bar.
    void useAsField(int field, const QString &picked);
    // Proposes the next-page rule that finds the link, in the pick bar.
    void useAsNextPage(const PickedLink &link);
    // Takes what the pick bar shows into the template.
    void acceptPick();
    void cancelPick();

Q_SIGNALS:
    // The template the next capture should use; state.FileName names it.
    void templateChanged(const harvexa::TemplateState &state);
    // The tab has something to show the user (the pick bar).
    void showRequested();
    // The template shown has another author: an edit, New, a proposal.
    void authorChanged(const QString &author);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildStrip();
    QWidget *buildEditor();
    QWidget *buildPickBar();
    QWidget *buildPreview();
    // Shows m_content in the editor's widgets.
    void showContent();
    void showFieldRow(int row, const FieldSpec &field);
    // Reads the editor's widgets back into m_content after an edit.
    void edited();
    // m_content as the window's template.
    TemplateState openTemplate() const;
    void setDocument(const TemplateContent &content, const QString &fileName, bool modified);
    bool writeTo(const QString &fileName);
    void updatePickHits();
    void updateTitle();

    // The page: read once when it finishes loading.
    void readPage();
    // The elements the next-page rule may click, read again when the rule
    // names a tag that the last reading left out.
    void readElements();
    void runPreview();
    void showPreview(const PagePreview &preview);

    // What a template is proposed from: the page as the tab read it.
    struct ProposalSource
    {
        QString text;
        std::vector<ElementInfo> elements;
        QUrl url;
    };
    void propose(const ProposalSource &source, const QString &nextPageText, const QString &problem);

    HtmlEngine &m_engine;
    const ResultRows &m_rows;
    RoomHost &m_host;

    TemplateContent m_content;
    QString m_fileName;
    bool m_modified = false;
    bool m_showing = false;   // the widgets are being filled, not edited

    QString m_pageText;
    std::optional<std::vector<LeftOutText>> m_leftOut;   // read with the text
    QUrl m_pageUrl;
    std::optional<std::vector<ElementInfo>> m_elements;
    QStringList m_elementTags;   // the tags m_elements was read for, besides anchors
    std::optional<std::vector<ElementInfo>> m_links;
    bool m_captureRunning = false;
    quint64 m_pageRead = 0;   // counts page reads: a late answer of an older one is dropped
    QTimer m_previewTimer;
    PagePreview m_lastPreview;
    int m_previewsRun = 0;

    // What the pick bar proposes: a field's label or the next-page rule.
    enum class Pick { None, Field, NextPage };
    Pick m_pick = Pick::None;
    int m_pickField = -1;
    FieldSpec m_pickedField;
    NextPageRule m_pickedRule;

    NextPageReader *m_nextPageReader = nullptr;   // reads the next page for a proposal
    QToolButton *m_proposeButton = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_notice = nullptr;   // what "New template from this page" found
    QTableWidget *m_fields = nullptr;
    QLineEdit *m_nextPattern = nullptr;
    QComboBox *m_nextType = nullptr;
    QLineEdit *m_nextTag = nullptr;
    QLineEdit *m_nextLinkType = nullptr;
    QCheckBox *m_nextDelay = nullptr;
    QLineEdit *m_phoneToggles = nullptr;
    QLineEdit *m_startAddress = nullptr;
    QLineEdit *m_author = nullptr;
    QWidget *m_pickBar = nullptr;
    QLabel *m_pickCaption = nullptr;
    QLineEdit *m_pickText = nullptr;
    QLabel *m_pickHits = nullptr;
    QTableWidget *m_preview = nullptr;
    QLabel *m_previewSummary = nullptr;
    QFileDialog *m_saveDialog = nullptr;
};

} // namespace harvexa
