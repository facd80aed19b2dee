// Where a batch capture's time goes. Runs the same capture as
// `harvexa --batch TEMPLATE --url PAGE1 --output OUT`, on the same code
// (CaptureRun, WebEngineHtmlEngine, ExtractRecords, SaveRowsAsCsv from harvexa's
// own libraries), with the batch runner's waits (its flashCaption: 50 ms, 100 ms
// while the engine loads; waitForPageLoad: WaitForReady), and clocks every
// engine call and wait on the way.
//
//     profile TEMPLATE PAGE1 OUT.csv

#include "run/capturerun.h"
#include "browser/enginesetup.h"
#include "browser/waits.h"
#include "browser/webenginehtmlengine.h"
#include "results/csvexport.h"
#include "results/resultrows.h"
#include "template/templateloader.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTextStream>

#include <map>
#include <memory>

using namespace Qt::StringLiterals;

namespace harvexa {
namespace {

// Started first thing in main, so every reading of it counts from process start: the "Qt start"
// entry and the final total both come from this clock.
QElapsedTimer g_clock;

// Milliseconds spent per step, in the order they are first seen.
class Ledger
{
public:
    // A step's first booking appends it to m_order, so print lists steps in the order they were
    // first seen. Later bookings of the same step add to its time and its call count.
    void add(const QString &step, qint64 ns)
    {
        if (!m_ns.contains(step))
            m_order.append(step);
        m_ns[step] += ns;
        ++m_calls[step];
    }
    // Sums every step's nanoseconds. run() compares two of these sums to find out how much
    // capture.exec() booked through the engine hooks.
    qint64 sum() const
    {
        qint64 ns = 0;
        for (const auto &entry : m_ns)
            ns += entry.second;
        return ns;
    }
    // Steps are followed by "other", which is totalNs minus everything listed. For example, a 1000
    // ms total with 900 ms listed prints other as 100 ms, 10.0 %. It is passed 0 calls, so it
    // shows no per-call figure.
    void print(QTextStream &out, qint64 totalNs) const
    {
        qint64 listed = 0;
        for (const QString &step : m_order) {
            listed += m_ns.at(step);
            line(out, step, m_ns.at(step), m_calls.at(step), totalNs);
        }
        line(out, u"other"_s, totalNs - listed, 0, totalNs);
        out << u"total (process start to CSV written)"_s.leftJustified(48) << QString::number(totalNs / 1e6, 'f', 0)
            << " ms" << Qt::endl;
    }

private:
    // For example, 250,000,000 ns of 1,000,000,000 over 5 calls prints "250 ms  25.0 %  5 calls,
    // 50.0 ms each". The percentage divides by totalNs, so a zero total gives no finite figure.
    static void line(QTextStream &out, const QString &step, qint64 ns, int calls, qint64 totalNs)
    {
        out << step.leftJustified(48) << QString::number(ns / 1e6, 'f', 0).rightJustified(6) << " ms "
            << QString::number(100.0 * double(ns) / double(totalNs), 'f', 1).rightJustified(5) << " %";
        if (calls > 0)
            out << "  " << calls << " calls, " << QString::number(ns / 1e6 / calls, 'f', 1) << " ms each";
        out << Qt::endl;
    }
    QStringList m_order;
    std::map<QString, qint64> m_ns;
    std::map<QString, int> m_calls;
};

// Shared by timed, booked, the TimedEngine hooks, run and main.
Ledger g_ledger;

// The time is booked in Book's destructor. That runs after f() has produced the return value, so
// all of f's work is counted, and it is also booked if f throws. The value of f() is returned
// unchanged.
template <typename F>
auto timed(const QString &step, F &&f)
{
    QElapsedTimer t;
    t.start();
    struct Book
    {
        const QString &step;
        QElapsedTimer &t;
        ~Book() { g_ledger.add(step, t.nsecsElapsed()); }
    } book{step, t};
    return f();
}

// Books the time from each asynchronous call to its answer.
template <typename Done>
Done booked(const QString &step, Done done)
{
    // The clock starts when the request is made. It is held by a shared_ptr so that every copy of
    // the returned callback, however the engine stores it, reads the same start time. When the
    // answer arrives, the time is booked first and then the arguments are forwarded to done.
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    return [step, clock, done](auto &&...args) {
        g_ledger.add(step, clock->nsecsElapsed());
        done(std::forward<decltype(args)>(args)...);
    };
}

// Each override passes the request to the real engine with its callback wrapped by booked. As a
// result, the time from call to answer is charged to a named step.
class TimedEngine : public WebEngineHtmlEngine
{
public:
    void readPageText(Reply<QString> done) override
    {
        WebEngineHtmlEngine::readPageText(
            booked(u"page-text script"_s, Reply<QString>([this, done](QString text, const QString &error) {
                       // The clock restarts when the text arrives and before the capture sees it.
                       // The pageCaptured handler in run() can then charge the time from text to
                       // captured page as extraction.
                       m_textRead.start();
                       done(std::move(text), error);
                   })));
    }
    void readElements(const QStringList &tagNames, Reply<std::vector<ElementInfo>> done) override
    {
        WebEngineHtmlEngine::readElements(tagNames, booked(u"next-page search: elements() read"_s, std::move(done)));
    }
    void readLinks(Reply<std::vector<ElementInfo>> done) override
    {
        WebEngineHtmlEngine::readLinks(booked(u"phone reveal: links() read"_s, std::move(done)));
    }
    void startClickElement(int index, Done done) override
    {
        WebEngineHtmlEngine::startClickElement(index,
                                               booked(u"next-page click (until navigation starts)"_s, std::move(done)));
    }
    void startClickLink(int index, Done done) override
    {
        WebEngineHtmlEngine::startClickLink(index, booked(u"phone reveal click"_s, std::move(done)));
    }

    // Read by the pageCaptured handler; invalid until the first page text comes back.
    QElapsedTimer m_textRead; // since the last page text came back
};

int run(int argc, char *argv[])
{
    // Wrong argument count exits with 2; a failed load or a failed CSV exits with 1.
    if (argc != 4) {
        QTextStream(stderr) << "usage: profile TEMPLATE PAGE1 OUT.csv" << Qt::endl;
        return 2;
    }
    const QString templatePath = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    // A bare argument such as page1.html is taken as a local file relative to the working
    // directory.
    const QUrl start = QUrl::fromUserInput(QString::fromLocal8Bit(argv[2]), QDir::currentPath(), QUrl::AssumeLocalFile);
    const QString output = QString::fromLocal8Bit(argv[3]);

    // LoadTemplate's state is not given the path here, so FileName is set from templatePath
    // afterwards.
    TemplateState state = timed(u"template load"_s, [&] { return LoadTemplate(templatePath).state; });
    state.FileName = templatePath;

    // Creating the first page starts the engine (profile, browser process side).
    const auto enginePtr
        = timed(u"engine start (first QWebEnginePage)"_s, [] { return std::make_unique<TimedEngine>(); });
    TimedEngine &engine = *enginePtr;
    ResultRows rows;
    int records = 0;
    // The first navigation also starts the renderer. WaitForReady is given 60,000 ms, and a false
    // result ends the run before any capture.
    const bool loaded = timed(u"page 1 load (renderer start)"_s, [&] {
        engine.navigate(start);
        return WaitForReady(engine, 60'000);
    });
    if (!loaded) {
        QTextStream(stderr) << "Stopped: page 1 did not load." << Qt::endl;
        return 1;
    }
    RunOptions options;
    options.stopOnRepeatedPage = true;
    // The capture gets its own shared, read-only copy of the loaded state.
    CaptureRun capture(engine, std::make_shared<const TemplateState>(state), rows, options);
    // Each captured page books the time since its page text came back and adds that page's record
    // count.
    QObject::connect(&capture, &CaptureRun::pageCaptured, &capture, [&](int, const QUrl &, const CaptureTally &tally) {
        g_ledger.add(u"extraction and grid (AnalyzeNewData)"_s, engine.m_textRead.nsecsElapsed());
        records += tally.records;
    });
    QObject::connect(&capture, &CaptureRun::message, &capture,
                     [](const QString &text) { QTextStream(stderr) << text << Qt::endl; });
    // The run's own steps book themselves; what is left of it is the run's glue.
    const qint64 bookedBefore = g_ledger.sum();
    QElapsedTimer runClock;
    runClock.start();
    const RunResult result = capture.exec();
    const qint64 runNs = runClock.nsecsElapsed();
    // Whatever exec took beyond what its hooks booked. For example, a 10 s run with 7 s booked
    // during it leaves 3 s here.
    g_ledger.add(u"rest of the run (pauses, page hash, search matching)"_s, runNs - (g_ledger.sum() - bookedBefore));
    const auto failure = timed(u"CSV (SaveRowsAsCsv)"_s, [&] { return SaveRowsAsCsv(rows, output); });
    // Read after the CSV is written, so the total includes it but not the report printing.
    const qint64 totalNs = g_clock.nsecsElapsed();

    QTextStream out(stdout);
    out << result.pages << " pages, " << records << " records, " << rows.rowCount() << " rows";
    if (failure)
        out << "; CSV failed: " << *failure;
    if (!result.error.isEmpty())
        out << "; " << result.error;
    out << Qt::endl;
    g_ledger.print(out, totalNs);
    // Only a CSV failure sets the exit code; a run error is printed but still returns 0.
    return failure ? 1 : 0;
}

} // namespace
} // namespace harvexa

int main(int argc, char *argv[])
{
    harvexa::g_clock.start();
    // An offscreen platform is used unless the environment already names one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Chromium's and Qt's start-up chatter is not part of the report.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        // Only critical and fatal messages reach stderr; all others are dropped.
        if (type == QtCriticalMsg || type == QtFatalMsg)
            QTextStream(stderr) << message << Qt::endl;
    });
    // Called before the QGuiApplication is built.
    harvexa::PrepareEngineProcess(true);
    QGuiApplication app(argc, argv);
    // Books everything from process start until the application object exists.
    harvexa::g_ledger.add(QStringLiteral("Qt start (QGuiApplication)"), harvexa::g_clock.nsecsElapsed());
    return harvexa::run(argc, argv);
}
