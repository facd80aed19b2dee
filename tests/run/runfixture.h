#pragma once
// What the capture-run tests share: a recorder of everything a run shows, and
// a fixture with a real engine, a template, result rows and runs on them,
// plus helpers that load local pages.

#include "run/capturerun.h"
#include "browser/webenginehtmlengine.h"
#include "results/resultrows.h"
#include "template/templatestate.h"

#include <QList>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <functional>
#include <memory>
#include <ostream>

#include <gtest/gtest.h>

// Failure messages that show Qt values as text.
void PrintTo(const QString &text, std::ostream *out);
void PrintTo(const QUrl &url, std::ostream *out);

namespace harvexa::test {

// Records everything a run shows through its signals.
class RunRecorder
{
public:
    // Starts recording what `run` shows.
    void watch(CaptureRun &run);
    // Forgets what was recorded; the hook stays.
    void clear();
    // The flash captions that begin with prefix.
    QStringList flashesStartingWith(const QString &prefix) const;

    // Runs inside pageCaptured, e.g. to switch auto mode off during a run.
    std::function<void(int pageNumber)> onPageCaptured;

    QStringList scrollcaptions;
    QStringList flashes;
    QStringList waitMessages;
    QStringList messages;
    QStringList debugLines;
    QStringList nextPageAddresses;
    QStringList templateErrors;
    QList<QUrl> pages; // the address of every page captured, in order
    QList<CapturedRecord> added;
    QList<CaptureRun::State> states;
};

class RunTest : public ::testing::Test
{
protected:
    // Generous: a loaded machine may take seconds to start Chromium.
    static constexpr int LoadTimeoutMs = 20000;

    static QUrl fixturePage(const QString &name);
    static QUrl examplePage(const QString &name);
    static QString exampleTemplate();

    // Writes a UTF-8 page with `body` to the temporary folder; returns its address.
    QUrl writePage(const QString &name, const QString &body);
    // Navigates and waits until the engine reports the page complete.
    void load(const QUrl &url);
    // An open template of one field, the name heading of a card ("H3name: ..."),
    // with the given next-page rule.
    void useNameTemplate(const QString &pattern = QString(), const QString &type = QString(),
                         const QString &tagName = QStringLiteral("A"));
    // Loads the example directory's template, as the open command does.
    void useExampleTemplate();
    // The row texts (first field) of every row, in row order.
    QStringList rowTexts() const;
    // Runs a capture on a snapshot of m_state with m_options to its end.
    RunResult runCapture(CaptureRun::Start how = CaptureRun::CaptureNow);

    QTemporaryDir m_dir;
    WebEngineHtmlEngine m_engine;
    TemplateState m_state;
    ResultRows m_rows;
    RunOptions m_options = testOptions();
    RunRecorder m_ui;
    std::unique_ptr<CaptureRun> m_run; // the last run

    static RunOptions testOptions();
};

} // namespace harvexa::test
