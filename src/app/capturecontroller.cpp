#include "app/capturecontroller.h"

#include "app/templatedocument.h"
#include "browser/address.h"
#include "results/resultrows.h"
#include "template/templatestate.h"
#include "values/recordcleaner.h"

namespace harvexa {

CaptureController::CaptureController(HtmlEngine &engine, ResultRows &rows, const TemplateDocument &document,
                                     QObject *parent)
    : QObject(parent)
    , m_engine(engine)
    , m_rows(rows)
    , m_document(document)
{
    connect(&m_document, &TemplateDocument::changed, this, &CaptureController::showTemplateColumns);
}

CaptureController::~CaptureController() = default;

CaptureRun *CaptureController::start(RunOptions options, const CleanOptions &clean, CaptureRun::Start how)
{
    if (isRunning())
        return nullptr;
    std::shared_ptr<const TemplateState> snapshot = m_document.snapshot();
    const auto cleaner = std::make_shared<RecordCleaner>(snapshot ? *snapshot : TemplateState(), clean);
    // The page the capture starts on is the user's choice; where its pages
    // lead is not.
    options.localFileFolder = RunFileFolder(m_engine.lastLoadUrl(), snapshot ? m_document.path() : QString());
    // The last run lives until the next one starts, so its result stays
    // readable; it may be the one whose finished signal started this one.
    if (m_run)
        m_run->deleteLater();
    auto *run = new CaptureRun(m_engine, std::move(snapshot), m_rows, options, this);
    m_run = run;
    run->setRecordFilter(RecordCleaner::recordFilter(cleaner));
    connect(run, &CaptureRun::finished, this, &CaptureController::showTemplateColumns);
    connect(run, &CaptureRun::finished, this, &CaptureController::runFinished);
    Q_EMIT runStarting(run);
    run->start(how);
    return run;
}

void CaptureController::stop()
{
    if (m_run)
        m_run->stop();
}

bool CaptureController::isRunning() const
{
    return m_run && m_run->isRunning();
}

void CaptureController::showTemplateColumns()
{
    const std::shared_ptr<const TemplateState> snapshot = m_document.snapshot();
    if (!snapshot || isRunning())
        return;
    // Columns are never removed: the rows keep their cells.
    m_rows.resetColumns(snapshot->FieldCount);
    for (int i = 0; i < snapshot->Fields.size(); ++i)
        m_rows.setColumnCaption(i, snapshot->Fields[i].Label);
}

} // namespace harvexa
