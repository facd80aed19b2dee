#pragma once
// The Template tab's preview, worked out off the GUI thread on copies of the
// page and the template, with the capture's own deadline: a label that
// backtracks hard in every record holds a worker thread until the page
// timeout, never the window.
//
//   PreviewRunner runner;
//   connect(&runner, &PreviewRunner::finished, ...);   // the newest run's preview
//   runner.run(input, snapshot);                       // returns at once
//
// A run asked for while another is under way supersedes it: the older one's
// answer is dropped, and one that has not started yet never starts. The grid
// is read on its own thread only: the preview comes without the grid's
// duplicates, which MarkGridDuplicates (workbench/preview.h) adds.

#include "workbench/preview.h"

#include <QObject>

#include <atomic>
#include <memory>

namespace harvexa {

class PreviewRunner : public QObject
{
    Q_OBJECT

public:
    explicit PreviewRunner(QObject *parent = nullptr);
    ~PreviewRunner() override;

    // Starts working out the preview of input's page with state; input.grid is not read.
    void run(PreviewInput input, std::shared_ptr<const TemplateState> state);
    // A run was asked for and its preview has not come yet.
    bool running() const { return m_running; }

Q_SIGNALS:
    void finished(const harvexa::PagePreview &preview);

private:
    // The number of the newest run, shared with the workers.
    std::shared_ptr<std::atomic<quint64>> m_newest = std::make_shared<std::atomic<quint64>>(0);
    bool m_running = false;
};

} // namespace harvexa
