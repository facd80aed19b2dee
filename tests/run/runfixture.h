#pragma once
// What the capture-run tests share: a CaptureUi that records everything the run
// shows, and a fixture with a real engine, a template, result rows and a run
// on them, plus helpers that load local pages.

#include "app/capturerun.h"
#include "browser/webenginehtmlengine.h"
#include "results/resultrows.h"
#include "template/templatestate.h"

#include <QList>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <functional>
#include <ostream>

#include <gtest/gtest.h>

// Failure messages that show Qt values as text.
void PrintTo(const QString &text, std::ostream *out);
void PrintTo(const QUrl &url, std::ostream *out);

namespace harvexa::test {

// Records every call the run makes; waits as the window does, on the real engine.
class RecordingUi : public CaptureUi
{
public:
    explicit RecordingUi(HtmlEngine &engine) : m_engine(engine) {}

    void scrollcaption(const QString &text) override;
    // Pumps events for 50 ms, so that reveals a page script makes later get time.
    void FlashCaption(const QString &text) override;
    void displaycount() override {}
    // Fails the test, and ends the run, when the page does not complete in 10 s.
    void WaitForPageToLoad(const QString &message) override;
    bool autoMode() const override { return automode; }
    void showMessage(const QString &text) override { messages.append(text); }
    void debugLine(const QString &line) override { debugLines.append(line); }
    void showNextPageAddress(const QString &address) override { nextPageAddresses.append(address); }
    void setCaptureEnabled(bool enabled) override { captureEnabled.append(enabled); }
    bool busy() const override { return busyShown; }
    void setBusy(bool busy) override;
    void beforePageRead() override;
    void restoreTitle() override { ++titleRestores; }
    void templateError(int record, const QString &cause) override;
    void pageCaptured(int pageNumber, const QUrl &address, const CaptureTally &tally) override;

    // Forgets what was recorded; the auto-mode switch and the hook stay.
    void clear();
    // The FlashCaption texts that begin with prefix.
    QStringList flashesStartingWith(const QString &prefix) const;

    bool automode = true;
    // Runs inside pageCaptured, e.g. to switch auto mode off during a run.
    std::function<void(int pageNumber)> onPageCaptured;

    QStringList scrollcaptions;
    QStringList flashes;
    QStringList waitMessages;
    QStringList messages;
    QStringList debugLines;
    QStringList nextPageAddresses;
    QStringList templateErrors;
    QList<bool> captureEnabled;
    QList<QUrl> pages;   // the address of every page captured, in order
    int busyCalls = 0;
    bool busyShown = false;
    QList<bool> busyAtPageRead;   // the busy cursor as each page was read
    int titleRestores = 0;

private:
    HtmlEngine &m_engine;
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

    QTemporaryDir m_dir;
    WebEngineHtmlEngine m_engine;
    TemplateState m_state;
    ResultRows m_rows;
    RecordingUi m_ui{m_engine};
    CaptureRun m_run{m_engine, m_state, m_rows, m_ui};
};

} // namespace harvexa::test
