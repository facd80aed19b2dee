#include "app/previewrunner.h"

#include "template/templatestate.h"

#include <QtConcurrent/QtConcurrentRun>

#include <optional>

namespace harvexa {

PreviewRunner::PreviewRunner(QObject *parent) : QObject(parent) {}

PreviewRunner::~PreviewRunner()
{
    // A run still waiting for a thread never starts.
    ++*m_newest;
}

void PreviewRunner::run(PreviewInput input, std::shared_ptr<const TemplateState> state)
{
    input.grid = nullptr;
    const quint64 number = ++*m_newest;
    m_running = true;
    // A superseded run gives its thread back after the record in progress.
    input.abandoned = [newest = m_newest, number] { return *newest != number; };
    auto work = [newest = m_newest, number, input = std::move(input),
                 state = std::move(state)]() -> std::optional<PagePreview> {
        if (*newest != number)
            return std::nullopt;
        try {
            return PreviewPage(input, *state);
        } catch (const std::exception &e) {
            // Nothing the page or the template holds throws; running out of memory may.
            PagePreview failed;
            failed.error = PreviewReason::ExtractionError;
            failed.errorMessage = QString::fromUtf8(e.what());
            return failed;
        }
    };
    QtConcurrent::run(std::move(work)).then(this, [this, number](const std::optional<PagePreview> &preview) {
        if (!preview || number != *m_newest)
            return;
        m_running = false;
        Q_EMIT finished(*preview);
    });
}

} // namespace harvexa
