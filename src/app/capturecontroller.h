#pragma once
// The window's capture runs: at most one at a time, each on a snapshot of the
// template open when it started. The controller starts and stops runs; the
// window's rooms connect to the run it announces and only show what it does.

#include "run/capturerun.h"

#include <QObject>

namespace harvexa {

class CaptureController : public QObject
{
    Q_OBJECT

public:
    CaptureController(HtmlEngine &engine, ResultRows &rows, QObject *parent = nullptr);
    ~CaptureController() override;

    // Starts a run on a copy of `state`, with `recordFilter` (the value
    // cleaners) when given; nothing when a run is going on.
    CaptureRun *start(const TemplateState &state, const RunOptions &options, CaptureRun::Start how,
                      std::function<void(CapturedRecord &)> recordFilter = {});
    // Ends the running capture after the step in progress.
    void stop();
    bool isRunning() const;
    CaptureRun *current() const { return m_run; }

Q_SIGNALS:
    // Connect to the run's signals here; it starts right after.
    void runStarting(harvexa::CaptureRun *run);
    void runFinished(const harvexa::RunResult &result);

private:
    HtmlEngine &m_engine;
    ResultRows &m_rows;
    CaptureRun *m_run = nullptr;   // the last run started; a child
};

} // namespace harvexa
