#include "app/capturecontroller.h"

#include "template/templatestate.h"

namespace harvexa {

CaptureController::CaptureController(HtmlEngine &engine, ResultRows &rows, QObject *parent)
    : QObject(parent)
    , m_engine(engine)
    , m_rows(rows)
{
}

CaptureController::~CaptureController() = default;

CaptureRun *CaptureController::start(const TemplateState &state, const RunOptions &options, CaptureRun::Start how,
                                     std::function<void(CapturedRecord &)> recordFilter)
{
    if (isRunning())
        return nullptr;
    // The last run lives until the next one starts, so its result stays
    // readable; it may be the one whose finished signal started this one.
    if (m_run)
        m_run->deleteLater();
    auto *run = new CaptureRun(m_engine, std::make_shared<const TemplateState>(state), m_rows, options, this);
    m_run = run;
    run->setRecordFilter(std::move(recordFilter));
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

} // namespace harvexa
