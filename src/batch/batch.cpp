#include "batch/batch.h"

#include "run/capturerun.h"
#include "browser/address.h"
#include "browser/enginesetup.h"
#include "browser/waits.h"
#include "browser/webenginehtmlengine.h"
#include "journal/journal.h"
#include "multirun/multirun.h"
#include "multirun/settledrows.h"
#include "multirun/shards.h"
#include "output/outputwriter.h"
#include "results/filereplace.h"
#include "values/phonenumbers.h"
#include "values/recordcleaner.h"
#include "results/resultrows.h"
#include "template/templateloader.h"
#include "template/templatestate.h"
#include "template/templatewriter.h"
#include "workbench/proposer.h"
#include "workbench/checkreport.h"
#include "workbench/preview.h"

#include <QCommandLineParser>
#include <QLockFile>
#include <QSocketNotifier>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTextStream>
#include <QWebEngineProfile>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace harvexa {

namespace {

constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

QTextStream &err()
{
    static QTextStream stream(stderr);
    return stream;
}

void say(const QString &line)
{
    err() << line << Qt::endl;
}

QString describe(const QUrl &url)
{
    return url.toDisplayString(QUrl::PreferLocalFile);
}

struct Options
{
    QString templatePath;
    QString pageTextUrl;
    QString proposeUrl;
    bool force = false;
    QString output;
    QString url;
    QString urlsFile;
    int jobs = 1;
    bool isolateSites = false;
    int perHost = 2;
    int delayMs = 0;
    int pagePauseMs = 50;
    QString userAgent;
    QString format;
    std::optional<Shard> shard;
    bool noAuto = false;
    int maxPages = 0;
    int timeoutMs = 60'000;
    int settleMs = 0;
    bool resume = false;
    bool restart = false;
    CleanOptions clean;
    OutputOptions writing;   // --csv-safe, --header, the table name
    // --check
    QString checkTemplate;
    QString pageTextFile;
    bool json = false;
};

class UsageError : public UserError
{
public:
    using UserError::UserError;
};

int nonNegative(const QCommandLineParser &parser, const QString &name, int defaultValue)
{
    if (!parser.isSet(name))
        return defaultValue;
    bool ok = false;
    const int value = parser.value(name).toInt(&ok);
    if (!ok || value < 0)
        throw UsageError(QStringLiteral("--%1 needs a whole number of 0 or more, not \"%2\".").arg(name, parser.value(name)));
    return value;
}

void addOptions(QCommandLineParser &parser)
{
    parser.setApplicationDescription(QStringLiteral(
        "Harvests contact records from web directories with QXT templates.\n"
        "Without options it opens the window (a QXT file argument opens it)."));
    parser.addOptions({
        {QStringLiteral("batch"), QStringLiteral("Capture with TEMPLATE, no window; save the rows as CSV."),
         QStringLiteral("TEMPLATE")},
        {QStringLiteral("page-text"), QStringLiteral("Write the page text of URL (to write labels with)."),
         QStringLiteral("URL")},
        {QStringLiteral("propose"),
         QStringLiteral("Propose a template for the result page at URL: its records, fields and next page."),
         QStringLiteral("URL")},
        {QStringLiteral("check"),
         QStringLiteral("Show what TEMPLATE captures from one page (--url or --page-text-file): each record's "
                        "fields or why one is empty, the next-page element, the reveal links. Exit 0 when a "
                        "record gives a row, 1 when none does."),
         QStringLiteral("TEMPLATE")},
        {QStringLiteral("page-text-file"),
         QStringLiteral("With --check: the page text --page-text wrote, instead of a live page."),
         QStringLiteral("FILE")},
        {QStringLiteral("output"), QStringLiteral("The file to write: the CSV, the page text or the proposed template."),
         QStringLiteral("FILE")},
        {QStringLiteral("force"), QStringLiteral("With --propose: replace a template that is already at --output.")},
        {QStringLiteral("url"), QStringLiteral("Start here, not at the template's start address."),
         QStringLiteral("URL")},
        {QStringLiteral("urls"),
         QStringLiteral("Start at every address of FILE (one a line; # comments) in turn, into one output."),
         QStringLiteral("FILE")},
        {QStringLiteral("jobs"), QStringLiteral("Capture up to N addresses of --urls at a time (default 1)."),
         QStringLiteral("N")},
        {QStringLiteral("isolate-sites"),
         QStringLiteral("Give every site of --urls a browser process of its own (slower, more memory).")},
        {QStringLiteral("per-host"), QStringLiteral("At most N runs on one host at a time (default 2)."),
         QStringLiteral("N")},
        {QStringLiteral("delay"), QStringLiteral("Rest MS between two page loads from one host (default 0)."),
         QStringLiteral("MS")},
        {QStringLiteral("user-agent"), QStringLiteral("Name the browser TEXT to the sites."), QStringLiteral("TEXT")},
        {QStringLiteral("page-pause"),
         QStringLiteral("Pause MS after each page turn for scripts to fill the page (default 50)."),
         QStringLiteral("MS")},
        {QStringLiteral("format"),
         QStringLiteral("Write the rows as FORMAT (%1); default: from the output's extension, else CSV. "
                        "With --check: text (default) or json.")
             .arg(OutputFormats().join(QStringLiteral(", "))),
         QStringLiteral("FORMAT")},
        {QStringLiteral("shard"),
         QStringLiteral("Take only part I of N of --urls (I from 0; auto/N: I from JOB_COMPLETION_INDEX)."),
         QStringLiteral("I/N")},
        {QStringLiteral("shard-by"), QStringLiteral("Deal --shard parts by host (default) or by line."),
         QStringLiteral("host|line")},
        {QStringLiteral("merge"), QStringLiteral("Merge the JSON Lines outputs of shards given as arguments into OUT."),
         QStringLiteral("OUT")},
        {QStringLiteral("no-auto"), QStringLiteral("Capture the first page only; turn no pages.")},
        {QStringLiteral("max-pages"), QStringLiteral("Capture at most N pages (default 10000; 0: no limit)."),
         QStringLiteral("N")},
        {QStringLiteral("timeout"), QStringLiteral("Give up on a page after SECONDS (default 60)."),
         QStringLiteral("SECONDS")},
        {QStringLiteral("settle"), QStringLiteral("Wait MS more before reading each page (default 0)."),
         QStringLiteral("MS")},
        {QStringLiteral("resume"), QStringLiteral("Go on with the interrupted run whose journal is beside FILE.")},
        {QStringLiteral("restart"), QStringLiteral("Discard the journal of an interrupted run and start afresh.")},
        {QStringLiteral("phone-region"),
         QStringLiteral("Write phone numbers in international form, read as numbers of region CC (US, DE, ...)."),
         QStringLiteral("CC")},
        {QStringLiteral("valid-emails"), QStringLiteral("Empty e-mail values that are not valid addresses.")},
        {QStringLiteral("csv-safe"), QStringLiteral("Write values a spreadsheet would run as formulas with a leading '.")},
        {QStringLiteral("header"), QStringLiteral("Start CSV output with a line of column captions.")},
    });
    parser.addHelpOption();
    parser.addVersionOption();
}

Options parseOptions(const QCommandLineParser &parser)
{
    Options o;
    if (!parser.positionalArguments().isEmpty())
        throw UsageError(QStringLiteral("Unexpected argument: %1").arg(parser.positionalArguments().first()));
    if (parser.isSet(QStringLiteral("page-text-file")))
        throw UsageError(QStringLiteral("--page-text-file works with --check only."));
    o.templatePath = parser.value(QStringLiteral("batch"));
    o.pageTextUrl = parser.value(QStringLiteral("page-text"));
    o.proposeUrl = parser.value(QStringLiteral("propose"));
    const int commands = int(parser.isSet(QStringLiteral("batch"))) + int(parser.isSet(QStringLiteral("page-text")))
                         + int(parser.isSet(QStringLiteral("propose")));
    if (commands != 1)
        throw UsageError(QStringLiteral("Give one of --batch, --page-text or --propose."));
    o.force = parser.isSet(QStringLiteral("force"));
    if (o.force && !parser.isSet(QStringLiteral("propose")))
        throw UsageError(QStringLiteral("--force works with --propose only."));
    o.output = parser.value(QStringLiteral("output"));
    if (o.output.isEmpty())
        throw UsageError(QStringLiteral("--output FILE is required."));
    o.url = parser.value(QStringLiteral("url"));
    o.urlsFile = parser.value(QStringLiteral("urls"));
    if (parser.isSet(QStringLiteral("url")) && parser.isSet(QStringLiteral("urls")))
        throw UsageError(QStringLiteral("Give either --url or --urls, not both."));
    const bool list = parser.isSet(QStringLiteral("urls"));
    for (const char *name : {"jobs", "isolate-sites"}) {
        if (parser.isSet(QLatin1String(name)) && !list)
            throw UsageError(QStringLiteral("--%1 works with --urls only.").arg(QLatin1String(name)));
    }
    o.jobs = nonNegative(parser, QStringLiteral("jobs"), 1);
    o.isolateSites = parser.isSet(QStringLiteral("isolate-sites"));
    if (o.jobs < 1 || o.jobs > 64)
        throw UsageError(QStringLiteral("--jobs needs a number from 1 to 64: every job is a browser page of its own."));
    o.perHost = nonNegative(parser, QStringLiteral("per-host"), 2);
    if (o.perHost < 1)
        throw UsageError(QStringLiteral("--per-host needs at least 1."));
    o.delayMs = nonNegative(parser, QStringLiteral("delay"), 0);
    o.pagePauseMs = nonNegative(parser, QStringLiteral("page-pause"), 50);
    o.userAgent = parser.value(QStringLiteral("user-agent"));
    if (parser.isSet(QStringLiteral("shard"))) {
        if (!list)
            throw UsageError(QStringLiteral("--shard works with --urls only."));
        QString why;
        o.shard = ParseShard(parser.value(QStringLiteral("shard")), &why);
        if (!o.shard)
            throw UsageError(why);
        const QString by = parser.value(QStringLiteral("shard-by"));
        if (by == u"line")
            o.shard->by = Shard::By::Line;
        else if (!by.isEmpty() && by != u"host")
            throw UsageError(QStringLiteral("--shard-by takes host or line, not \"%1\".").arg(by));
    } else if (parser.isSet(QStringLiteral("shard-by"))) {
        throw UsageError(QStringLiteral("--shard-by works with --shard only."));
    }
    if (const auto unknown = UnknownFormatMessage(parser.value(QStringLiteral("format"))))
        throw UsageError(*unknown);
    o.format = parser.value(QStringLiteral("format")).toLower();
    // A workbook or a database is a file; standard output takes a stream.
    if (o.output == u"-" && !o.format.isEmpty() && !StreamFormats().contains(o.format))
        throw UsageError(QStringLiteral("--format %1 needs an output file; standard output takes %2.")
                             .arg(o.format, StreamFormats().join(QStringLiteral(" or "))));
    o.noAuto = parser.isSet(QStringLiteral("no-auto"));
    // A next link that never runs out (a calendar, a page that links to a
    // later copy of itself) must end some time.
    o.maxPages = nonNegative(parser, QStringLiteral("max-pages"), 10'000);
    const int timeoutSeconds = nonNegative(parser, QStringLiteral("timeout"), 60);
    if (timeoutSeconds == 0)
        throw UsageError(QStringLiteral("--timeout needs at least 1 second: a page that never loads would hold the run for ever."));
    if (timeoutSeconds > 24 * 3600)
        throw UsageError(QStringLiteral("--timeout is at most one day (86400 seconds)."));
    o.timeoutMs = timeoutSeconds * 1000;
    o.settleMs = nonNegative(parser, QStringLiteral("settle"), 0);
    o.resume = parser.isSet(QStringLiteral("resume"));
    o.restart = parser.isSet(QStringLiteral("restart"));
    if (o.resume && o.restart)
        throw UsageError(QStringLiteral("Give either --resume or --restart, not both."));
    o.clean.phoneRegion = parser.value(QStringLiteral("phone-region"));
    if (parser.isSet(QStringLiteral("phone-region")) && !PhoneNormalizer::isKnownRegion(o.clean.phoneRegion))
        throw UsageError(QStringLiteral("--phone-region needs a two-letter region code such as US, DE or GB, not \"%1\".")
                             .arg(o.clean.phoneRegion));
    o.clean.validEmails = parser.isSet(QStringLiteral("valid-emails"));
    o.writing.csvSafe = parser.isSet(QStringLiteral("csv-safe"));
    o.writing.header = parser.isSet(QStringLiteral("header"));
    o.writing.tableName = QFileInfo(o.templatePath).completeBaseName();
    return o;
}

Options parseCheckOptions(const QCommandLineParser &parser)
{
    if (!parser.positionalArguments().isEmpty())
        throw UsageError(QStringLiteral("Unexpected argument: %1").arg(parser.positionalArguments().first()));
    for (const char *other : {"batch", "page-text", "propose", "force", "urls", "output", "merge", "jobs", "shard",
                              "resume", "restart"}) {
        if (parser.isSet(QLatin1String(other)))
            throw UsageError(QStringLiteral("--%1 does not go with --check.").arg(QLatin1String(other)));
    }
    Options o;
    o.checkTemplate = parser.value(QStringLiteral("check"));
    o.url = parser.value(QStringLiteral("url"));
    o.pageTextFile = parser.value(QStringLiteral("page-text-file"));
    if (parser.isSet(QStringLiteral("url")) == parser.isSet(QStringLiteral("page-text-file")))
        throw UsageError(QStringLiteral("--check needs the page: either --url URL or --page-text-file FILE."));
    const QString format = parser.value(QStringLiteral("format")).toLower();
    if (!format.isEmpty() && format != u"text" && format != u"json")
        throw UsageError(QStringLiteral("--check writes text or json, not \"%1\".").arg(parser.value(QStringLiteral("format"))));
    o.json = format == u"json";
    const int timeoutSeconds = nonNegative(parser, QStringLiteral("timeout"), 60);
    if (timeoutSeconds == 0 || timeoutSeconds > 24 * 3600)
        throw UsageError(QStringLiteral("--timeout needs 1 to 86400 seconds."));
    o.timeoutMs = timeoutSeconds * 1000;
    o.settleMs = nonNegative(parser, QStringLiteral("settle"), 0);
    return o;
}

QUrl checkedAddress(const QString &text)
{
    const QUrl url = AddressFromUserText(text);
    if (!url.isValid() || url.isEmpty())
        throw UsageError(NotAnAddressMessage(text));
    if (!IsAllowedStartAddress(url))
        throw UsageError(RefusedAddressMessage(text));
    if (!url.isLocalFile() && url.host().isEmpty())
        throw UsageError(QStringLiteral("\"%1\" names no host.").arg(text));
    return url;
}

bool loadPage(HtmlEngine &engine, const QUrl &url, int timeoutMs)
{
    engine.navigate(url);
    return WaitForReady(engine, timeoutMs);
}

// Loads url into engine and waits for it; says why and gives the exit status when it fails.
std::optional<int> openPage(WebEngineHtmlEngine &engine, const QUrl &url, const Options &o)
{
    if (o.timeoutMs > 0)
        engine.setScriptTimeout(o.timeoutMs);
    if (!loadPage(engine, url, o.timeoutMs)) {
        say(QStringLiteral("Stopped: the page %1 did not finish loading within %2 seconds.")
                .arg(describe(url), QString::number(o.timeoutMs / 1000)));
        return ExitFailed;
    }
    if (const QString reason = engine.loadError(); !reason.isEmpty()) {
        say(QStringLiteral("Stopped: the page did not load: %1 (%2)").arg(reason, describe(engine.url())));
        return ExitFailed;
    }
    if (o.settleMs > 0)
        PauseMs(o.settleMs);
    return std::nullopt;
}

// Writes bytes to path in one go (the previous file stays until they are all
// written), or to standard output for "-". Why it cannot, in the system's words.
std::optional<QString> writeWhole(const QString &path, const QByteArray &bytes)
{
    if (path != u"-")
        return SaveFileAtomically(path, bytes);
    if (std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout) != std::size_t(bytes.size())
        || std::fflush(stdout) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    return std::nullopt;
}

// "FILE cannot be written: why", or "standard output ..." for "-".
QString cannotWrite(const QString &path, const QString &why)
{
    return QStringLiteral("%1 cannot be written: %2").arg(path == u"-" ? QStringLiteral("standard output") : path, why);
}

int runPageText(const Options &o)
{
    const QUrl url = checkedAddress(o.pageTextUrl);
    WebEngineHtmlEngine engine;
    if (const auto failed = openPage(engine, url, o))
        return *failed;
    if (const auto why = writeWhole(o.output, engine.pageText().toUtf8())) {
        say(QStringLiteral("Stopped: %1").arg(cannotWrite(o.output, *why)));
        return ExitFailed;
    }
    say(QStringLiteral("Wrote the page text of %1 to %2.").arg(describe(engine.url()), o.output));
    return ExitOk;
}

QString stopReason(const RunResult &r, const Options &o)
{
    switch (r.end) {
    case RunEnd::NoNextPage:
        return QStringLiteral("Stopped: no next page matched after page %1.").arg(r.pages);
    case RunEnd::AutoModeOff:
        return QStringLiteral("Stopped: one page captured (--no-auto).");
    case RunEnd::PageLimit:
        return QStringLiteral("Stopped: the page limit of %1 pages was reached.").arg(o.maxPages);
    case RunEnd::RepeatedPage:
        return QStringLiteral("Stopped: the next page repeats a page already captured in this run (after page %1).")
            .arg(r.pages);
    case RunEnd::Timeout:
        return QStringLiteral("Stopped: a page timed out. %1").arg(r.error);
    case RunEnd::PageFailed:
        return QStringLiteral("Stopped: page %1 did not load: %2 (%3)")
            .arg(QString::number(r.pages + 1), r.error, describe(r.failedPage));
    case RunEnd::Stopped:
        return QStringLiteral("Stopped: the run was stopped after page %1.").arg(r.pages);
    case RunEnd::NoTemplate:
    case RunEnd::Error:
        break;
    }
    return QStringLiteral("Stopped: error: %1").arg(r.error);
}

// Refuses, before anything is loaded, an output that cannot or must not be
// replaced by a file: writing a CSV over /dev/null or a FIFO would replace it.
void checkOutput(const QString &output, const QString &templatePath)
{
    if (output == u"-")
        return;
    const QFileInfo info(output);
    const QByteArray native = QFile::encodeName(info.absoluteFilePath());
    struct stat st {};
    if (::stat(native.constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            throw UsageError(QStringLiteral("Refusing to write to %1: it is a folder.").arg(output));
        if (!S_ISREG(st.st_mode))
            throw UsageError(QStringLiteral("Refusing to write to %1: it is not a regular file (a device, FIFO or socket).")
                                 .arg(output));
        if (info.canonicalFilePath() == QFileInfo(templatePath).canonicalFilePath())
            throw UsageError(QStringLiteral("Refusing to write to %1: it is the template itself.").arg(output));
    }
    const QFileInfo folder(info.absolutePath());
    if (!folder.isDir())
        throw UsageError(QStringLiteral("Refusing to write to %1: the folder %2 does not exist.").arg(output, folder.filePath()));
    if (!folder.isWritable())
        throw UsageError(QStringLiteral("Refusing to write to %1: the folder %2 cannot be written.").arg(output, folder.filePath()));
}

// A template is work of the user's: one already at the output is replaced
// only when asked to.
int runPropose(const Options &o)
{
    const QUrl url = checkedAddress(o.proposeUrl);
    checkOutput(o.output, QString());
    if (o.output != u"-" && QFileInfo::exists(o.output) && !o.force)
        throw UsageError(QStringLiteral("Refusing to write to %1: it exists; give --force to replace it.").arg(o.output));
    WebEngineHtmlEngine engine;
    if (const auto failed = openPage(engine, url, o))
        return *failed;
    const Proposal proposal = ProposeTemplate(engine.pageText(), engine.elements(ProposalElementTags()));
    for (const QString &line : proposal.explanation.split(u'\n'))
        say(line);
    if (!proposal.found()) {
        say(QStringLiteral("Stopped: no repeating structure in %1; %2 was not written.")
                .arg(describe(engine.url()), o.output));
        return ExitFailed;
    }
    TemplateContent content;
    content.state = proposal.state;
    // A template may open a local file only in its own folder.
    const bool startAllowed = o.output == u"-" ? !engine.url().isLocalFile()
                                               : IsAllowedTemplateStart(engine.url(), QFileInfo(o.output).absoluteFilePath());
    if (startAllowed)
        content.StartAddress = engine.url().toString();
    else
        say(QStringLiteral("The start address is left out: a template may only open local files in its own "
                           "folder. Give --url when you run it."));
    if (const auto why = writeWhole(o.output, TemplateFileBytes(QByteArray(), content))) {
        say(QStringLiteral("Stopped: %1").arg(cannotWrite(o.output, *why)));
        return ExitFailed;
    }
    say(QStringLiteral("Wrote a template of %1 fields for %2 records to %3.")
            .arg(QString::number(proposal.state.FieldCount), QString::number(proposal.records),
                 o.output == u"-" ? QStringLiteral("standard output") : o.output));
    return ExitOk;
}

// SIGINT, SIGTERM and SIGHUP end the run after the step in progress rather
// than the process: the rows captured so far are still written. The handler
// only writes the signal's number to a pipe the event loop watches.
class SignalWatch
{
public:
    SignalWatch()
    {
        if (::pipe2(s_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        m_notifier = std::make_unique<QSocketNotifier>(s_pipe[0], QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] {
            unsigned char number = 0;
            while (::read(s_pipe[0], &number, 1) == 1) {
                if (m_signal == 0)
                    m_signal = number;
            }
            if (m_signal != 0 && m_onSignal)
                m_onSignal();
        });
        struct sigaction action {};
        action.sa_handler = [](int number) {
            const unsigned char byte = static_cast<unsigned char>(number);
            [[maybe_unused]] const auto written = ::write(s_pipe[1], &byte, 1);
        };
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int number : {SIGINT, SIGTERM, SIGHUP})
            ::sigaction(number, &action, nullptr);
    }
    ~SignalWatch()
    {
        for (int number : {SIGINT, SIGTERM, SIGHUP})
            ::signal(number, SIG_DFL);
    }
    void onSignal(std::function<void()> f) { m_onSignal = std::move(f); }
    int signal() const { return m_signal; }
    static QString name(int number)
    {
        switch (number) {
        case SIGINT:
            return QStringLiteral("SIGINT");
        case SIGTERM:
            return QStringLiteral("SIGTERM");
        case SIGHUP:
            return QStringLiteral("SIGHUP");
        }
        return QStringLiteral("signal %1").arg(number);
    }

private:
    static inline int s_pipe[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::function<void()> m_onSignal;
    int m_signal = 0;
};

// Where a resumed run goes on: the last page journaled when its address
// brings it back (it is read again; its rows are refused as duplicates),
// otherwise the start (a directory that turns pages by script keeps one
// address; the duplicate test keeps the result right, it only costs time).
QUrl resumeAddress(const JournalContents &journal, const QUrl &start)
{
    if (journal.pageAddresses.isEmpty())
        return start;
    const QUrl last = journal.pageAddresses.last();
    return journal.pageAddresses.count(last) == 1 ? last : start;
}

// The output's writer, made before the run starts: a writer that takes pages
// (a database) is handed each page as it is captured. None for standard output.
std::unique_ptr<OutputWriter> outputWriter(const Options &o)
{
    return o.output == u"-" ? nullptr : WriterFor(o.output, o.format, o.writing);
}

// Hands a captured page's new rows to a writer that takes pages; the message
// to stop with when that fails.
std::optional<QString> writePage(OutputWriter *writer, const ResultRows &rows, const QList<CapturedRecord> &records,
                                 const Options &o)
{
    if (!writer || !writer->writesPages() || records.isEmpty())
        return std::nullopt;
    if (const auto failure = writer->writePage(rows.columnCaptions(), records, o.output))
        return QStringLiteral("Stopped: %1").arg(failure->simplified());
    return std::nullopt;
}

std::optional<QString> writeOutput(const ResultRows &rows, const Options &o, OutputWriter *writer)
{
    if (writer) {
        auto failure = writer->write(rows, o.output);
        if (!failure && !writer->summary().isEmpty())
            say(writer->summary());
        return failure;
    }
    if (const auto why = writeWhole(QStringLiteral("-"), StreamContent(rows, o.format, o.writing)))
        return QStringLiteral("The rows cannot be written to standard output: %1").arg(*why);
    return std::nullopt;
}

// A list writes its output even when it found nothing: an empty file tells a
// scheduler (and a merge) that this part of the work is done.
std::optional<QString> writeListOutput(const ResultRows &rows, const Options &o, OutputWriter *writer)
{
    if (rows.rowCount() > 0 || o.output == u"-")
        return writeOutput(rows, o, writer);
    if (const auto why = writeWhole(o.output, QByteArray()))
        return cannotWrite(o.output, *why);
    return std::nullopt;
}

// The template, read and checked before the browser starts: a template that
// cannot work is refused with what is wrong and where, not found out record by
// record while the run reports success.
LoadedTemplate loadCheckedTemplate(const QString &path, bool sayWarnings)
{
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable())
        throw UsageError(QStringLiteral("Can't load %1: no such readable file.").arg(path));
    LoadedTemplate loaded = LoadTemplate(info.absoluteFilePath());
    QStringList errors;
    for (const TemplateDiagnostic &d : loaded.diagnostics) {
        if (d.severity == TemplateDiagnostic::Severity::Error)
            errors.append(QStringLiteral("%1: %2").arg(path, d.message));
        else if (sayWarnings)
            say(QStringLiteral("%1: warning: %2").arg(path, d.message));
    }
    if (!errors.isEmpty())
        throw UsageError(errors.join(u'\n'));
    loaded.state.FileName = info.absoluteFilePath();
    if (loaded.state.FieldCount <= 0)
        throw UsageError(QStringLiteral("%1: %2").arg(path, TemplateErrorMessage));
    return loaded;
}

TemplateState loadBatchTemplate(const Options &o, QString *startAddress)
{
    if (const QFileInfo info(o.templatePath); info.isFile() && info.isReadable())
        checkOutput(o.output, QFileInfo(o.templatePath).absoluteFilePath());
    LoadedTemplate loaded = loadCheckedTemplate(o.templatePath, true);
    if (startAddress)
        *startAddress = loaded.StartAddress;
    return std::move(loaded.state);
}

// What the template captures from one page, printed; the page is read live
// (with its elements and links) or from a page text file.
int runCheck(const Options &o)
{
    const LoadedTemplate loaded = loadCheckedTemplate(o.checkTemplate, false);
    const TemplateState &state = loaded.state;
    CheckSubject subject;
    subject.templatePath = o.checkTemplate;
    for (const TemplateDiagnostic &d : loaded.diagnostics)
        subject.warnings.append(d);

    PreviewInput input;
    if (!o.pageTextFile.isEmpty()) {
        QFile file(o.pageTextFile);
        if (!file.open(QIODevice::ReadOnly))
            throw UsageError(QStringLiteral("Can't read the page text %1: %2").arg(o.pageTextFile, file.errorString()));
        input.pageText = QString::fromUtf8(file.readAll());
        if (input.pageText.startsWith(QChar(0xFEFF)))
            input.pageText.remove(0, 1);
        subject.page = o.pageTextFile;
    } else {
        const QUrl url = checkedAddress(o.url);
        WebEngineHtmlEngine engine;
        if (const auto failed = openPage(engine, url, o)) {
            // openPage has said why on stderr; a program reading the JSON
            // gets a report all the same, with the page's error in it.
            if (o.json) {
                subject.page = describe(url);
                subject.live = true;
                PagePreview preview = PreviewPage(input, state);
                preview.error = PreviewReason::PageNotLoaded;
                const QString reason = engine.loadError();
                preview.errorMessage =
                    reason.isEmpty()
                        ? QStringLiteral("The page %1 did not finish loading within %2 seconds.")
                              .arg(describe(url), QString::number(o.timeoutMs / 1000))
                        : QStringLiteral("The page did not load: %1 (%2)").arg(reason, describe(engine.url()));
                QTextStream(stdout) << QString::fromUtf8(CheckReportJson(subject, state, preview));
            }
            return *failed;
        }
        const PageRead read = engine.pageRead();
        input.pageText = read.text;
        input.leftOut = read.leftOut;
        // The candidates only, as a capture reads them.
        input.elements = engine.elements(NextPageCandidateTags(state));
        input.links = engine.links();
        input.page = engine.url();
        subject.page = describe(engine.url());
        subject.live = true;
    }
    // As a capture gives up on a page whose records take longer than the timeout.
    input.deadline = QDeadlineTimer(o.timeoutMs);
    const PagePreview preview = PreviewPage(input, state);
    QTextStream out(stdout);
    if (o.json)
        out << QString::fromUtf8(CheckReportJson(subject, state, preview));
    else
        out << CheckReportText(subject, state, preview);
    out.flush();
    return preview.error.isEmpty() && preview.rowsYielded() > 0 ? ExitOk : ExitFailed;
}

// One run per output at a time; a lock left by a killed run is stale and taken over.
std::unique_ptr<QLockFile> lockOutput(const QString &output)
{
    if (output == u"-")
        return nullptr;
    auto lock = std::make_unique<QLockFile>(SideFileName(output, QStringLiteral(".lock")));
    if (!lock->tryLock(0)) {
        if (lock->error() == QLockFile::LockFailedError)
            throw UsageError(QStringLiteral("Another run is writing %1.").arg(output));
        throw UsageError(QStringLiteral("Refusing to write to %1: its lock file cannot be made.").arg(output));
    }
    return lock;
}

// The grid's captions, for formats that name their columns.
void captionColumns(ResultRows &rows, const TemplateState &state)
{
    rows.resetColumns(state.FieldCount);
    for (int i = 0; i < state.FieldCount && i < state.Fields.size(); ++i)
        rows.setColumnCaption(i, state.Fields[i].Label);
}

RunOptions batchRunOptions(const Options &o)
{
    RunOptions options;
    options.pageTimeoutMs = o.timeoutMs;
    options.pageLimit = o.maxPages;
    options.stopOnRepeatedPage = true;
    options.settleMs = o.settleMs;
    options.pagePauseMs = o.pagePauseMs;
    options.autoMode = !o.noAuto;
    return options;
}

bool runFailed(RunEnd end)
{
    return end == RunEnd::Timeout || end == RunEnd::PageFailed || end == RunEnd::Error || end == RunEnd::NoTemplate;
}

// The journal an interrupted run left for this output, when the user asked to
// go on with it. A journal found without --resume or --restart is refused:
// a new run would overwrite the rows it holds.
std::optional<JournalContents> journalToResume(const Options &o, const QString &journalPath)
{
    if (journalPath.isEmpty() || !QFile::exists(journalPath))
        return std::nullopt;
    if (!o.resume && !o.restart)
        throw UsageError(QStringLiteral("%1 holds the rows of an interrupted run for %2: give --resume to go on "
                                        "with it, or --restart to discard it.")
                             .arg(journalPath, o.output));
    if (!o.resume)
        return std::nullopt;
    auto contents = Journal::read(journalPath);
    if (!contents)
        throw UsageError(QStringLiteral("%1 is not a journal that can be read; give --restart to discard it.")
                             .arg(journalPath));
    return contents;
}

void requireJournal(bool opened, const Journal &journal, const QString &journalPath)
{
    if (!opened)
        throw UsageError(QStringLiteral("The journal %1 cannot be written: %2").arg(journalPath, journal.errorString()));
}

// Says how the output was written. The journal goes once its rows are safe
// in the output, and stays, named, when they are not; false then.
bool reportSave(const std::optional<QString> &failure, int rows, const Options &o, Journal &journal,
                const QString &journalPath)
{
    const bool toFile = o.output != u"-";
    if (failure) {
        say(failure->simplified());
        if (toFile)
            say(QStringLiteral("The rows are kept in %1; run again with --resume to write them.").arg(journalPath));
        return false;
    }
    if (toFile) {
        say(QStringLiteral("Wrote %1 rows to %2.").arg(QString::number(rows), o.output));
        journal.remove();
    }
    return true;
}

// The lines every run ends with after its save; the exit status when a page
// could not be handed to the output's writer or the journal could not be kept.
std::optional<int> reportAfterSave(const Options &o, const RecordCleaner &cleaner, const QString &journalPath,
                                   const QString &journalFailure, const std::optional<QString> &pageWriteFailure)
{
    if (o.clean.validEmails)
        say(QStringLiteral("%1 e-mail values were not valid addresses and were left empty.")
                .arg(QString::number(cleaner.invalidEmails())));
    if (pageWriteFailure) {
        say(*pageWriteFailure);
        return ExitFailed;
    }
    if (journalFailure.isEmpty())
        return std::nullopt;
    say(QStringLiteral("Stopped: the journal %1 cannot be written: %2").arg(journalPath, journalFailure));
    return ExitFailed;
}

int runBatch(const Options &o)
{
    QString templateStart;
    const TemplateState state = loadBatchTemplate(o, &templateStart);
    const QString startText = o.url.isEmpty() ? templateStart : o.url;
    if (startText.isEmpty())
        throw UsageError(QStringLiteral("%1 names no start address; give one with --url.").arg(o.templatePath));
    const QUrl start = checkedAddress(startText);
    if (o.url.isEmpty() && !IsAllowedTemplateStart(start, state.FileName))
        throw UsageError(RefusedTemplateFileMessage(startText));

    const bool toFile = o.output != u"-";
    const std::unique_ptr<QLockFile> lock = lockOutput(o.output);

    ResultRows rows;
    captionColumns(rows, state);
    Journal journal;
    const QString journalPath = toFile ? Journal::pathFor(o.output) : QString();
    int pagesBefore = 0;
    QUrl url = start;
    if (const auto contents = journalToResume(o, journalPath)) {
        for (const CapturedRecord &record : contents->records)
            rows.addRecord(record);
        pagesBefore = contents->pages;
        url = resumeAddress(*contents, start);
        say(QStringLiteral("Resuming after page %1 with %2 rows, at %3")
                .arg(QString::number(pagesBefore), QString::number(rows.rowCount()), describe(url)));
    }
    if (toFile)
        requireJournal(pagesBefore > 0 ? journal.append(journalPath) : journal.create(journalPath, state.FileName, start),
                       journal, journalPath);

    SignalWatch interrupts;
    WebEngineHtmlEngine engine;
    // A page script that never returns is a page that never finishes.
    engine.setScriptTimeout(o.timeoutMs);
    RunOptions options = batchRunOptions(o);
    options.pageLimit = o.maxPages > 0 ? std::max(1, o.maxPages - pagesBefore) : 0;
    CaptureRun run(engine, std::make_shared<const TemplateState>(state), rows, options);
    interrupts.onSignal([&run] { run.stop(); });
    const auto cleaner = std::make_shared<RecordCleaner>(state, o.clean);
    run.setRecordFilter(RecordCleaner::recordFilter(cleaner));
    QObject::connect(&run, &CaptureRun::message, &run, say);
    QObject::connect(&run, &CaptureRun::templateError, &run, [](int record, const QString &cause) {
        say(QStringLiteral("Record %1: %2 (%3)").arg(record).arg(TemplateErrorMessage, cause));
    });
    QList<CapturedRecord> pageRecords;
    QObject::connect(&run, &CaptureRun::recordsAdded, &run,
                     [&pageRecords](const QList<CapturedRecord> &records) { pageRecords = records; });
    const std::unique_ptr<OutputWriter> writer = outputWriter(o);
    QString journalFailure;
    std::optional<QString> pageWriteFailure;
    QObject::connect(&run, &CaptureRun::pageCaptured, &run,
                     [&](int page, const QUrl &address, const CaptureTally &tally) {
                         // On disk before the next page is turned, and before
                         // the progress line says the page is done.
                         if (toFile && journalFailure.isEmpty()
                             && !journal.addPage(pagesBefore + page, address, pageRecords)) {
                             journalFailure = journal.errorString();
                             run.stop();
                         }
                         if (!pageWriteFailure && (pageWriteFailure = writePage(writer.get(), rows, pageRecords, o)))
                             run.stop();
                         say(QStringLiteral("Page %1: %2: %3 records found, %4 rows added, %5 rows in all")
                                 .arg(QString::number(pagesBefore + page), describe(address),
                                      QString::number(tally.records), QString::number(tally.added),
                                      QString::number(rows.rowCount())));
                     });
    engine.navigate(url);
    RunResult result = run.exec(CaptureRun::WaitForPage);
    result.pages += pagesBefore;

    // Whatever stopped the run, the rows captured so far are saved.
    int status = runFailed(result.end) ? ExitFailed : ExitOk;
    if (rows.rowCount() == 0) {
        say(QStringLiteral("No rows captured; %1 was not written.").arg(o.output));
        if (toFile)
            journal.remove();
    } else if (!reportSave(writeOutput(rows, o, writer.get()), rows.rowCount(), o, journal, journalPath)) {
        status = ExitFailed;
    }
    if (const auto early = reportAfterSave(o, *cleaner, journalPath, journalFailure, pageWriteFailure))
        return *early;
    if (const int number = interrupts.signal(); number != 0) {
        say(QStringLiteral("Stopped: interrupted by %1 after page %2").arg(SignalWatch::name(number), QString::number(result.pages)));
        return 128 + number;
    }
    say(stopReason(result, o));
    return status;
}

struct ListedAddress
{
    int line = 0;
    QUrl url;
};

// Every line is checked before anything starts: a typo on line 180 must not
// surface hours into the list.
QList<ListedAddress> readAddressList(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw UsageError(QStringLiteral("Can't read the address list %1: %2").arg(path, file.errorString()));
    QList<ListedAddress> list;
    int number = 0;
    while (!file.atEnd()) {
        ++number;
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        try {
            list.append({number, checkedAddress(line)});
        } catch (const UsageError &e) {
            throw UsageError(QStringLiteral("%1:%2: %3").arg(path, QString::number(number), e.message()));
        }
    }
    return list;
}

// The capture of a list of start addresses: one run each, up to --jobs at a
// time, into one set of rows and one output.
int runList(const Options &o)
{
    const TemplateState state = loadBatchTemplate(o, nullptr);
    QList<ListedAddress> list = readAddressList(o.urlsFile);
    if (o.shard) {
        QList<ListedAddress> mine;
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (InShard(*o.shard, list[i].url, int(i)))
                mine.append(list[i]);
        }
        say(QStringLiteral("Shard %1 of %2: %3 of %4 addresses.")
                .arg(QString::number(o.shard->index), QString::number(o.shard->count), QString::number(mine.size()),
                     QString::number(list.size())));
        list = std::move(mine);
    }
    const int total = int(list.size());
    const bool toFile = o.output != u"-";
    const std::unique_ptr<QLockFile> lock = lockOutput(o.output);

    ResultRows rows;
    captionColumns(rows, state);
    Journal journal;
    const QString journalPath = toFile ? Journal::pathFor(o.output) : QString();
    const std::optional<JournalContents> resumed = journalToResume(o, journalPath);
    if (resumed) {
        if (resumed->runs != total)
            throw UsageError(QStringLiteral("%1 journals a list of %2 addresses, not of %3; give --restart to "
                                            "discard it.")
                                 .arg(journalPath, QString::number(resumed->runs), QString::number(total)));
        for (const CapturedRecord &record : resumed->records)
            rows.addRecord(record);
        say(QStringLiteral("Resuming the list with %1 of %2 addresses done and %3 rows")
                .arg(QString::number(resumed->finishedRuns.size()), QString::number(total),
                     QString::number(rows.rowCount())));
    }
    if (toFile)
        requireJournal(resumed ? journal.append(journalPath)
                               : journal.create(journalPath, state.FileName, list.isEmpty() ? QUrl() : list.first().url,
                                                std::max(total, 1)),
                       journal, journalPath);

    MultiRunOptions multi;
    multi.jobs = o.jobs;
    multi.runsPerHost = o.perHost;
    multi.delayMs = o.delayMs;
    MultiRun runs(std::make_shared<const TemplateState>(state), rows, batchRunOptions(o), multi);
    const auto cleaner = std::make_shared<RecordCleaner>(state, o.clean);
    runs.setRecordFilter(RecordCleaner::recordFilter(cleaner));

    const auto tag = [total](int index) {
        return QStringLiteral("[%1/%2] ").arg(QString::number(index + 1), QString::number(total));
    };
    QList<std::optional<RunResult>> results(total);
    for (int i = 0; i < total; ++i) {
        if (resumed && resumed->finishedRuns.contains(i)) {
            RunResult done;
            done.pages = resumed->runPages.value(i);
            results[i] = done;
            continue;
        }
        if (resumed && resumed->runPages.contains(i)) {
            JournalContents own;
            own.pageAddresses = resumed->runPageAddresses.value(i);
            runs.add(i, list[i].url, resumeAddress(own, list[i].url), resumed->runPages.value(i));
        } else {
            runs.add(i, list[i].url);
        }
    }

    SignalWatch interrupts;
    interrupts.onSignal([&runs] { runs.stop(); });
    const std::unique_ptr<OutputWriter> writer = outputWriter(o);
    QString journalFailure;
    std::optional<QString> pageWriteFailure;
    QObject::connect(&runs, &MultiRun::message, &runs,
                     [&tag](int index, const QString &text) { say(tag(index) + text); });
    QObject::connect(&runs, &MultiRun::templateError, &runs, [&tag](int index, int record, const QString &cause) {
        say(tag(index) + QStringLiteral("Record %1: %2 (%3)").arg(record).arg(TemplateErrorMessage, cause));
    });
    QObject::connect(&runs, &MultiRun::pageCaptured, &runs,
                     [&](int index, int page, const QUrl &address, const CaptureTally &tally,
                         const QList<CapturedRecord> &added) {
                         if (toFile && journalFailure.isEmpty() && !journal.addPage(page, address, added, index)) {
                             journalFailure = journal.errorString();
                             runs.stop();
                         }
                         if (!pageWriteFailure && (pageWriteFailure = writePage(writer.get(), rows, added, o)))
                             runs.stop();
                         say(tag(index)
                             + QStringLiteral("Page %1: %2: %3 records found, %4 rows added, %5 rows in all")
                                   .arg(QString::number(page), describe(address), QString::number(tally.records),
                                        QString::number(tally.added), QString::number(rows.rowCount())));
                     });
    QObject::connect(&runs, &MultiRun::runFinished, &runs, [&](int index, const RunResult &result) {
        results[index] = result;
        if (toFile && journalFailure.isEmpty() && !runFailed(result.end) && result.end != RunEnd::Stopped
            && !journal.addRunEnd(index)) {
            journalFailure = journal.errorString();
            runs.stop();
        }
    });
    runs.exec();

    // Whatever stopped the runs, the rows captured so far are saved, in an
    // order that does not depend on which run came first.
    int status = ExitOk;
    say(QStringLiteral("Summary:"));
    for (int i = 0; i < total; ++i) {
        const RunResult result = results[i].value_or(RunResult{RunEnd::Stopped, 0, 0, {}, {}, {}});
        const bool before = resumed && resumed->finishedRuns.contains(i);
        if (runFailed(result.end))
            status = ExitFailed;
        say(tag(i) + QStringLiteral("%1: %2 pages, %3 rows added. %4")
                         .arg(describe(list[i].url), QString::number(result.pages), QString::number(result.added),
                              before ? QStringLiteral("Finished before the resume.") : stopReason(result, o)));
    }
    const std::unique_ptr<ResultRows> settled = SettledRows(rows);
    if (!reportSave(writeListOutput(*settled, o, writer.get()), settled->rowCount(), o, journal, journalPath))
        status = ExitFailed;
    if (const auto early = reportAfterSave(o, *cleaner, journalPath, journalFailure, pageWriteFailure))
        return *early;
    if (const int number = interrupts.signal(); number != 0) {
        say(QStringLiteral("Stopped: interrupted by %1").arg(SignalWatch::name(number)));
        return 128 + number;
    }
    return status;
}

// Settles the rows of shard outputs as one process running the whole list
// would have, and writes them to `output` in one go.
int runMerge(const QString &output, const QStringList &inputs, const QString &format)
{
    if (inputs.isEmpty())
        throw UsageError(QStringLiteral("--merge OUT needs the shard outputs to merge as arguments."));
    if (const auto unknown = UnknownFormatMessage(format))
        throw UsageError(*unknown);
    checkOutput(output, QString());
    const std::unique_ptr<QLockFile> lock = lockOutput(output);
    ShardRows shards;
    for (const QString &input : inputs) {
        if (QFileInfo(input).absoluteFilePath() == QFileInfo(output).absoluteFilePath())
            throw UsageError(QStringLiteral("Refusing to write to %1: it is one of the inputs.").arg(output));
        QString why;
        if (!ReadJsonl(input, shards, &why))
            throw UsageError(why);
    }
    const std::unique_ptr<ResultRows> settled = SettledRows(std::move(shards.records), shards.keys);
    Options o;
    o.output = output;
    o.format = format.toLower();
    if (const auto failure = writeListOutput(*settled, o, outputWriter(o).get())) {
        say(failure->simplified());
        return ExitFailed;
    }
    say(QStringLiteral("Merged %1 rows from %2 files into %3.")
            .arg(QString::number(settled->rowCount()), QString::number(inputs.size()), output));
    return ExitOk;
}

// Long options belong to the command line tool (an unknown one is a usage
// error, not a template path); so do -h and -v.
bool namesHeadlessCommand(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--", 2) == 0 || std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "-v") == 0)
            return true;
    }
    return false;
}

} // namespace

std::optional<int> RunHeadlessCommand(int argc, char *argv[])
{
    if (!namesHeadlessCommand(argc, argv))
        return std::nullopt;

    // Headless on its own: no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // stderr carries the run's progress and errors; the engine's and Qt's own
    // start-up chatter (graphics back ends, runtime folders) is not for users.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            err() << message << Qt::endl;
    });
    PrepareEngineProcess(true);
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("harvexa"));
    QGuiApplication::setApplicationVersion(QStringLiteral(HARVEXA_VERSION));

    QCommandLineParser parser;
    addOptions(parser);
    if (!parser.parse(QGuiApplication::arguments())) {
        say(parser.errorText() + QStringLiteral("\nTry \"harvexa --help\"."));
        return ExitUsage;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        QTextStream(stdout) << parser.helpText();
        return ExitOk;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        QTextStream(stdout) << "Harvexa " << QStringLiteral(HARVEXA_VERSION) << Qt::endl;
        return ExitOk;
    }
    try {
        if (parser.isSet(QStringLiteral("merge")))
            return runMerge(parser.value(QStringLiteral("merge")), parser.positionalArguments(),
                            parser.value(QStringLiteral("format")));
        if (parser.isSet(QStringLiteral("check")))
            return runCheck(parseCheckOptions(parser));
        const Options options = parseOptions(parser);
        if (!options.urlsFile.isEmpty() && !options.isolateSites)
            ShareRendererProcesses(options.jobs);
        if (!options.userAgent.isEmpty())
            QWebEngineProfile::defaultProfile()->setHttpUserAgent(options.userAgent);
        if (!options.proposeUrl.isEmpty())
            return runPropose(options);
        if (options.templatePath.isEmpty())
            return runPageText(options);
        return options.urlsFile.isEmpty() ? runBatch(options) : runList(options);
    } catch (const UsageError &e) {
        say(e.message() + QStringLiteral("\nTry \"harvexa --help\"."));
        return ExitUsage;
    } catch (const std::exception &e) {
        say(QStringLiteral("Stopped: error: %1").arg(QString::fromUtf8(e.what())));
        return ExitFailed;
    }
}

} // namespace harvexa
