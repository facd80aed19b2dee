#pragma once
// The window's capture runs: at most one at a time, each on the snapshot of
// the template open when it started, with the value cleaners the user turned
// on. The controller starts and stops runs; the window's rooms connect to the
// run it announces and only show what it does.
//
// The grid's columns are the open template's fields, except while a run
// fills them: a template edited meanwhile names the columns once the run has
// ended, since until then the run puts its own template's fields in them.

#include "run/capturerun.h"

#include <QObject>

#include <memory>

namespace harvexa {

struct CleanOptions;
class TemplateDocument;

class CaptureController : public QObject
{
    Q_OBJECT

public:
    CaptureController(HtmlEngine &engine, ResultRows &rows, const TemplateDocument &document,
                      QObject *parent = nullptr);
    ~CaptureController() override;

    // Starts a run on the open template's snapshot (without one, the run
    // says so once the page is there) with the cleaners of `clean`; nothing
    // when a run is going on. Local files it may open: those in the folder
    // of the template, or of the start page the user chose outside it.
    // Throws for a phone region the phone data does not know, before anything starts.
    CaptureRun *start(RunOptions options, const CleanOptions &clean, CaptureRun::Start how);
    // Where a template's detail pages load (engines of their own, one at a
    // time); without it a detail page fails.
    void setDetailEngines(EngineFactory engines) { m_detailEngines = std::move(engines); }
    // Ends the running capture after the step in progress.
    void stop();
    bool isRunning() const;
    CaptureRun *current() const { return m_run; }

Q_SIGNALS:
    // Connect to the run's signals here; it starts right after.
    void runStarting(harvexa::CaptureRun *run);
    void runFinished(const harvexa::RunResult &result);

private:
    // The grid's columns become the open template's fields, unless a run is going on.
    void showTemplateColumns();

    HtmlEngine &m_engine;
    ResultRows &m_rows;
    const TemplateDocument &m_document;
    CaptureRun *m_run = nullptr; // the last run started; a child
    EngineFactory m_detailEngines;
};

} // namespace harvexa
