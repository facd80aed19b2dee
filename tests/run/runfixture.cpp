/*
 * Provides the shared test fixture and the recorder it attaches to each run. runCapture() builds a
 * new CaptureRun from the fixture's engine and rows, a read-only copy of m_state and a copy of
 * m_options. It connects the recorder to the run's signals and runs the capture to its end. The
 * recorder appends the values of every signal to public lists that tests read afterwards. The page
 * helpers open an address in m_engine and wait until it is ready, or write small UTF-8 pages to
 * the temporary folder. The PrintTo overloads make googletest print QString and QUrl values as
 * readable text in failure messages.
 */
#include "runfixture.h"

#include "browser/address.h"
#include "browser/waits.h"
#include "results/resultrows.h"
#include "template/templateloader.h"

#include <QFile>

// The quotes make empty or space-padded texts visible in failure output.
void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

void PrintTo(const QUrl &url, std::ostream *out)
{
    *out << url.toString().toStdString();
}

namespace harvexa::test {

void RunRecorder::watch(CaptureRun &run)
{
    // Scroll captions and flash captions go to separate lists, picked by the caption's effect.
    QObject::connect(&run, &CaptureRun::caption, &run, [this](const QString &text, CaptureRun::Caption effect) {
        (effect == CaptureRun::Caption::Scroll ? scrollcaptions : flashes).append(text);
    });
    QObject::connect(&run, &CaptureRun::waitStarted, &run, [this](const QString &m) { waitMessages.append(m); });
    QObject::connect(&run, &CaptureRun::message, &run, [this](const QString &m) { messages.append(m); });
    QObject::connect(&run, &CaptureRun::debugLine, &run, [this](const QString &m) { debugLines.append(m); });
    QObject::connect(&run, &CaptureRun::nextPageAddress, &run,
                     [this](const QString &m) { nextPageAddresses.append(m); });
    // Stored as "record: cause", for example "2: bad pattern".
    QObject::connect(&run, &CaptureRun::templateError, &run, [this](int record, const QString &cause) {
        templateErrors.append(QStringLiteral("%1: %2").arg(record).arg(cause));
    });
    QObject::connect(&run, &CaptureRun::recordsAdded, &run,
                     [this](const QList<CapturedRecord> &records) { added.append(records); });
    QObject::connect(&run, &CaptureRun::stateChanged, &run, [this](CaptureRun::State s) { states.append(s); });
    // The address is recorded before the hook runs, and the hook is called only when one is set.
    QObject::connect(&run, &CaptureRun::pageCaptured, &run, [this](int pageNumber, const QUrl &address) {
        pages.append(address);
        if (onPageCaptured)
            onPageCaptured(pageNumber);
    });
}

void RunRecorder::clear()
{
    // onPageCaptured is left as it is; only the recorded values are dropped.
    for (QStringList *list :
         {&scrollcaptions, &flashes, &waitMessages, &messages, &debugLines, &nextPageAddresses, &templateErrors})
        list->clear();
    pages.clear();
    added.clear();
    states.clear();
}

QStringList RunRecorder::flashesStartingWith(const QString &prefix) const
{
    QStringList out;
    for (const QString &text : flashes) {
        if (text.startsWith(prefix))
            out.append(text);
    }
    return out;
}

RunOptions RunTest::testOptions()
{
    RunOptions options;
    // A page turn gets the same generous limit as the pages a test opens itself.
    options.pageTimeoutMs = LoadTimeoutMs;
    return options;
}

RunResult RunTest::runCapture(CaptureRun::Start how)
{
    // As the window does: the run starts on a page the test opened, and
    // stays in its folder unless it is the template's.
    RunOptions options = m_options;
    // A folder set by the test is kept; otherwise it is derived from the last address loaded and
    // the template's file name.
    if (options.localFileFolder.isEmpty())
        options.localFileFolder = RunFileFolder(m_engine.lastLoadUrl(), m_state.FileName);
    // Replacing m_run destroys the previous run, and the recorder connections that use that run as
    // their context go with it.
    m_run = std::make_unique<CaptureRun>(m_engine, std::make_shared<const TemplateState>(m_state), m_rows, options);
    m_ui.watch(*m_run);
    return m_run->exec(how);
}

QUrl RunTest::fixturePage(const QString &name)
{
    // The folder macro is joined with "/" into one string literal at compile time.
    return QUrl::fromLocalFile(QStringLiteral(HARVEXA_RUN_PAGES "/") + name);
}

QUrl RunTest::examplePage(const QString &name)
{
    return QUrl::fromLocalFile(QStringLiteral(HARVEXA_EXAMPLES "/site/") + name);
}

QString RunTest::exampleTemplate()
{
    return QStringLiteral(HARVEXA_EXAMPLES "/directory.qxt");
}

QUrl RunTest::writePage(const QString &name, const QString &body)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    // The body is wrapped in a full document that declares UTF-8, so characters such as » are read
    // correctly.
    const QString html
        = QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>%1</body></html>").arg(body);
    // A failed write is reported as a test failure, but the address is still returned so the test
    // can go on.
    if (!file.open(QIODevice::WriteOnly) || file.write(html.toUtf8()) < 0)
        ADD_FAILURE() << "cannot write " << path.toStdString();
    return QUrl::fromLocalFile(path);
}

void RunTest::load(const QUrl &url)
{
    m_engine.navigate(url);
    // A fatal failure here returns only from load(), so the calling test continues on whatever
    // page the engine reached.
    ASSERT_TRUE(WaitForReady(m_engine, LoadTimeoutMs)) << url.toString().toStdString();
}

void RunTest::useNameTemplate(const QString &pattern, const QString &type, const QString &tagName)
{
    FieldSpec name;
    name.Label = QStringLiteral("H3name");
    // Starts from an empty state, so no field or rule from an earlier template remains.
    m_state = TemplateState();
    m_state.FieldCount = 1;
    m_state.Fields = {name};
    m_state.NextPage.Pattern = pattern;
    m_state.NextPage.Type = type;
    m_state.NextPage.TagName = tagName;
    m_state.FileName = QStringLiteral("names.qxt");
}

void RunTest::useExampleTemplate()
{
    m_state = LoadTemplate(exampleTemplate()).state;
    // The full path becomes FileName, which runCapture uses to derive the run's folder.
    m_state.FileName = exampleTemplate();
}

QStringList RunTest::rowTexts() const
{
    QStringList out;
    for (int i = 0; i < m_rows.rowCount(); ++i)
        out.append(m_rows.rowText(i));
    return out;
}

} // namespace harvexa::test
