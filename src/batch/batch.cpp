/*
 * Parses the options of the headless commands and runs the one they name: a capture with --batch
 * (one start address, or a --urls list, or one shard of it), a page-text dump, a template
 * proposal, a one-page --check, or a --merge of shard outputs. RunHeadlessCommand decides whether
 * the arguments ask for a headless command at all, sets up the application, parses, refuses
 * repeated options and dispatches. Each parse function checks which options go together and throws
 * UsageError, which the dispatcher turns into a message and ExitUsage; any other exception becomes
 * ExitFailed. Every command checks user addresses with checkedAddress, guards and locks its output
 * before writing, and gets engines through engineSettings and MakeEngineFactory.
 */
#include "batch/batch.h"

#include "base/nativename.h"
#include "batch/batchoptions.h"
#include "batch/console.h"
#include "batch/harvest.h"
#include "batch/outputguard.h"
#include "batch/usageerror.h"
#include "browser/address.h"
#include "browser/waits.h"
#include "http/httphtmlengine.h"
#include "multirun/settledrows.h"
#include "template/alternatives.h"
#include "multirun/shards.h"
#include "output/jsonlwriter.h"
#include "output/outputwriter.h"
#include "results/resultrows.h"
#include "run/capturerun.h"
#include "template/templateloader.h"
#include "template/templatestate.h"
#include "template/templatewriter.h"
#include "values/phonenumbers.h"
#include "workbench/checkreport.h"
#include "workbench/preview.h"
#include "workbench/proposer.h"

#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <cstring>

namespace harvexa {

namespace {

using Options = BatchOptions;

// An absent option yields defaultValue unchecked. A given one must parse as an int, so text such
// as "5ms", "1.5" or a number beyond int range fails toInt, and a negative number is refused too;
// both throw a usage error that quotes the option and the text, e.g. --jobs -1 gives "--jobs needs
// a whole number of 0 or more, not "-1".". Zero passes, so callers that need at least 1 check that
// themselves.
int nonNegative(const QCommandLineParser &parser, const QString &name, int defaultValue)
{
    if (!parser.isSet(name))
        return defaultValue;
    bool ok = false;
    const int value = parser.value(name).toInt(&ok);
    if (!ok || value < 0)
        throw UsageError(
            QStringLiteral("--%1 needs a whole number of 0 or more, not \"%2\".").arg(name, parser.value(name)));
    return value;
}

// Declares the long options of every command on one parser. Which options go with which command is
// not enforced here; parseOptions, parseCheckOptions and parseMergeOptions do that. The --format
// help text is built from OutputFormats() each time the options are added.
void addOptions(QCommandLineParser &parser)
{
    parser.setApplicationDescription(
        QStringLiteral("Harvests contact records from web directories with QXT templates.\n"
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
        {QStringLiteral("output"),
         QStringLiteral("The file to write: the CSV, the page text or the proposed template."), QStringLiteral("FILE")},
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
        {QStringLiteral("partial"), QStringLiteral("With --merge: merge the shards given even when some are missing.")},
        {QStringLiteral("no-auto"), QStringLiteral("Capture the first page only; turn no pages.")},
        {QStringLiteral("max-pages"), QStringLiteral("Capture at most N pages (default 10000; 0: no limit)."),
         QStringLiteral("N")},
        {QStringLiteral("timeout"), QStringLiteral("Give up on a page after SECONDS (default 60)."),
         QStringLiteral("SECONDS")},
        {QStringLiteral("settle"), QStringLiteral("Wait MS more before reading each page (default 0)."),
         QStringLiteral("MS")},
        {QStringLiteral("detail-sample"),
         QStringLiteral("With --check: read the detail pages of the first N records (default 3)."),
         QStringLiteral("N")},
        {QStringLiteral("engine"),
         QStringLiteral("Read pages with the browser (default), over HTTP without one (http: fast, exact only on "
                        "eligible pages), or auto: the HTTP engine where it reads page 1 as the browser does."),
         QStringLiteral("browser|http|auto")},
        {QStringLiteral("recheck"),
         QStringLiteral("With --engine auto: read every Nth page in both engines again (default 10)."),
         QStringLiteral("N")},
        {QStringLiteral("resume"), QStringLiteral("Go on with the interrupted run whose journal is beside FILE.")},
        {QStringLiteral("restart"), QStringLiteral("Discard the journal of an interrupted run and start afresh.")},
        {QStringLiteral("phone-region"),
         QStringLiteral("Write phone numbers in international form, read as numbers of region CC (US, DE, ...)."),
         QStringLiteral("CC")},
        {QStringLiteral("valid-emails"), QStringLiteral("Empty e-mail values that are not valid addresses.")},
        {QStringLiteral("csv-safe"),
         QStringLiteral("Write values a spreadsheet would run as formulas with a leading '.")},
        {QStringLiteral("header"), QStringLiteral("Start CSV output with a line of column captions.")},
    });
    // These add -h/--help and -v/--version; namesHeadlessCommand treats -h and -v as headless
    // commands so that they reach this parser.
    parser.addHelpOption();
    parser.addVersionOption();
}

// A workbook or a database is a file; standard output takes a stream.
void requireStreamFormat(const QString &output, const QString &format)
{
    // Only standard output ("-") combined with an explicit format that is not a stream format is
    // refused; an empty format always passes here, and a file output is left to CheckOutputFormat
    // later.
    if (output == u"-" && !format.isEmpty() && !StreamFormats().contains(format))
        throw UsageError(QStringLiteral("--format %1 needs an output file; standard output takes %2.")
                             .arg(format, StreamFormats().join(QStringLiteral(" or "))));
}

// Shared by parseOptions and parseCheckOptions. --engine must be read first because the --recheck
// test below reads o.engine. The default of 10 is stored whatever the engine, but an explicit
// --recheck needs --engine auto.
void readEngineOptions(const QCommandLineParser &parser, Options &o)
{
    if (parser.isSet(QStringLiteral("engine"))) {
        const auto choice = EngineChoiceFromName(parser.value(QStringLiteral("engine")));
        if (!choice)
            throw UsageError(QStringLiteral("--engine takes browser, http or auto, not \"%1\".")
                                 .arg(parser.value(QStringLiteral("engine"))));
        o.engine = *choice;
    }
    o.recheckEvery = nonNegative(parser, QStringLiteral("recheck"), 10);
    // nonNegative lets 0 through, so --recheck 0 is refused here.
    if (o.recheckEvery < 1)
        throw UsageError(QStringLiteral("--recheck needs at least 1."));
    if (parser.isSet(QStringLiteral("recheck")) && o.engine != EngineChoice::Auto)
        throw UsageError(QStringLiteral("--recheck works with --engine auto only."));
}

// The engine settings of a command; `state` gives the reveal texts auto watches for.
EngineSettings engineSettings(const Options &o, const TemplateState *state = nullptr)
{
    // Copies the command's options into the engine settings; the timeout is already in
    // milliseconds.
    EngineSettings settings;
    settings.choice = o.engine;
    settings.timeoutMs = o.timeoutMs;
    settings.userAgent = o.userAgent;
    settings.recheckEvery = o.recheckEvery;
    // A list's sites share renderer processes unless each is to have its own.
    if (!o.urlsFile.isEmpty() && !o.isolateSites)
        settings.sharedPages = o.jobs;
    // Without a state, as for the one-page commands, no reveal items are set.
    if (state && !state->PhoneTogglePattern.isEmpty())
        settings.revealItems = SplitToggleList(state->PhoneTogglePattern);
    return settings;
}

// The engines of a command that reads one page: auto reads it in the browser.
EngineFactory onePageEngines(const EngineKit &kit, const Options &o)
{
    // The settings are built without a template state, so a one-page engine never has reveal
    // items.
    EngineSettings settings = engineSettings(o);
    if (settings.choice == EngineChoice::Auto)
        settings.choice = EngineChoice::Browser;
    return MakeEngineFactory(kit, settings);
}

// Parses the options of --batch, --page-text and --propose; --merge and --check are dispatched
// before this is called. The order of the checks decides which message a user with several
// mistakes sees first, and each check throws on the first problem.
Options parseOptions(const QCommandLineParser &parser)
{
    Options o;
    // Positional arguments belong to --merge alone, which never reaches this function.
    if (!parser.positionalArguments().isEmpty())
        throw UsageError(QStringLiteral("Unexpected argument: %1").arg(parser.positionalArguments().first()));
    // --check is dispatched earlier, so reaching here means these check-only options came without
    // --check.
    if (parser.isSet(QStringLiteral("page-text-file")))
        throw UsageError(QStringLiteral("--page-text-file works with --check only."));
    if (parser.isSet(QStringLiteral("detail-sample")))
        throw UsageError(QStringLiteral("--detail-sample works with --check only: a capture reads every detail page."));
    o.templatePath = parser.value(QStringLiteral("batch"));
    o.pageTextUrl = parser.value(QStringLiteral("page-text"));
    o.proposeUrl = parser.value(QStringLiteral("propose"));
    // Counts the command options given: "--batch t.qxt --propose URL" makes 2 and none makes 0,
    // and both are refused.
    const int commands = int(parser.isSet(QStringLiteral("batch"))) + int(parser.isSet(QStringLiteral("page-text")))
                         + int(parser.isSet(QStringLiteral("propose")));
    if (commands != 1)
        throw UsageError(QStringLiteral("Give one of --batch, --page-text or --propose."));
    // --merge is dispatched earlier, so --partial here came without it.
    if (parser.isSet(QStringLiteral("partial")))
        throw UsageError(QStringLiteral("--partial works with --merge only."));
    o.force = parser.isSet(QStringLiteral("force"));
    if (o.force && !parser.isSet(QStringLiteral("propose")))
        throw UsageError(QStringLiteral("--force works with --propose only."));
    // "-" names standard output, as requireStreamFormat and the runs' "standard output" messages
    // treat it.
    o.output = parser.value(QStringLiteral("output"));
    if (o.output.isEmpty())
        throw UsageError(QStringLiteral("--output FILE is required."));
    o.url = parser.value(QStringLiteral("url"));
    o.urlsFile = parser.value(QStringLiteral("urls"));
    if (parser.isSet(QStringLiteral("url")) && parser.isSet(QStringLiteral("urls")))
        throw UsageError(QStringLiteral("Give either --url or --urls, not both."));
    const bool list = parser.isSet(QStringLiteral("urls"));
    // The list-only options are refused with a single --url or the template's own start.
    for (const char *name : {"jobs", "isolate-sites"}) {
        if (parser.isSet(QLatin1String(name)) && !list)
            throw UsageError(QStringLiteral("--%1 works with --urls only.").arg(QLatin1String(name)));
    }
    o.jobs = nonNegative(parser, QStringLiteral("jobs"), 1);
    o.isolateSites = parser.isSet(QStringLiteral("isolate-sites"));
    // nonNegative admits 0, so the range 1 to 64 is checked here.
    if (o.jobs < 1 || o.jobs > 64)
        throw UsageError(QStringLiteral("--jobs needs a number from 1 to 64: every job is a browser page of its own."));
    o.perHost = nonNegative(parser, QStringLiteral("per-host"), 2);
    if (o.perHost < 1)
        throw UsageError(QStringLiteral("--per-host needs at least 1."));
    o.delayMs = nonNegative(parser, QStringLiteral("delay"), 0);
    o.pagePauseMs = nonNegative(parser, QStringLiteral("page-pause"), 50);
    o.userAgent = parser.value(QStringLiteral("user-agent"));
    // ParseShard fills why when it refuses the text. Only "line" changes the dealing; an empty
    // --shard-by keeps what ParseShard returned, and any other word is refused.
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
    // Stored lower-cased, so "CSV" and "csv" are stored alike.
    o.format = parser.value(QStringLiteral("format")).toLower();
    requireStreamFormat(o.output, o.format);
    o.noAuto = parser.isSet(QStringLiteral("no-auto"));
    // A next link that never runs out (a calendar, a page that links to a
    // later copy of itself) must end some time.
    o.maxPages = nonNegative(parser, QStringLiteral("max-pages"), 10'000);
    const int timeoutSeconds = nonNegative(parser, QStringLiteral("timeout"), 60);
    if (timeoutSeconds == 0)
        throw UsageError(
            QStringLiteral("--timeout needs at least 1 second: a page that never loads would hold the run for ever."));
    // The upper bound keeps the millisecond value in int range: 86400 * 1000 = 86,400,000, well
    // below 2,147,483,647.
    if (timeoutSeconds > 24 * 3600)
        throw UsageError(QStringLiteral("--timeout is at most one day (86400 seconds)."));
    o.timeoutMs = timeoutSeconds * 1000;
    o.settleMs = nonNegative(parser, QStringLiteral("settle"), 0);
    // Runs after the timeout so that every engine option is set before the command starts.
    readEngineOptions(parser, o);
    o.resume = parser.isSet(QStringLiteral("resume"));
    o.restart = parser.isSet(QStringLiteral("restart"));
    if (o.resume && o.restart)
        throw UsageError(QStringLiteral("Give either --resume or --restart, not both."));
    o.clean.phoneRegion = parser.value(QStringLiteral("phone-region"));
    // The region is validated only when the option is given; otherwise phoneRegion stays empty.
    if (parser.isSet(QStringLiteral("phone-region")) && !PhoneNormalizer::isKnownRegion(o.clean.phoneRegion))
        throw UsageError(
            QStringLiteral("--phone-region needs a two-letter region code such as US, DE or GB, not \"%1\".")
                .arg(o.clean.phoneRegion));
    o.clean.validEmails = parser.isSet(QStringLiteral("valid-emails"));
    o.writing.csvSafe = parser.isSet(QStringLiteral("csv-safe"));
    o.writing.header = parser.isSet(QStringLiteral("header"));
    // The table name is the template's file name without its last suffix, so "shops.v2.qxt" gives
    // "shops.v2"; for --page-text and --propose templatePath is empty and so is the name.
    o.writing.tableName = QFileInfo(o.templatePath).completeBaseName();
    return o;
}

// --check has its own parse: options of the other commands are refused by name, the page must come
// from exactly one source, and the format may be text or json only. Timeout, settle and the engine
// options are read as for a capture.
Options parseCheckOptions(const QCommandLineParser &parser)
{
    if (!parser.positionalArguments().isEmpty())
        throw UsageError(QStringLiteral("Unexpected argument: %1").arg(parser.positionalArguments().first()));
    for (const char *other :
         {"batch", "page-text", "propose", "force", "urls", "output", "merge", "jobs", "shard", "resume", "restart"}) {
        if (parser.isSet(QLatin1String(other)))
            throw UsageError(QStringLiteral("--%1 does not go with --check.").arg(QLatin1String(other)));
    }
    Options o;
    o.checkTemplate = parser.value(QStringLiteral("check"));
    o.url = parser.value(QStringLiteral("url"));
    o.pageTextFile = parser.value(QStringLiteral("page-text-file"));
    // Equal flags mean both sources or neither, and each is refused with the same message.
    if (parser.isSet(QStringLiteral("url")) == parser.isSet(QStringLiteral("page-text-file")))
        throw UsageError(QStringLiteral("--check needs the page: either --url URL or --page-text-file FILE."));
    const QString format = parser.value(QStringLiteral("format")).toLower();
    if (!format.isEmpty() && format != u"text" && format != u"json")
        throw UsageError(
            QStringLiteral("--check writes text or json, not \"%1\".").arg(parser.value(QStringLiteral("format"))));
    // An empty format means text output.
    o.json = format == u"json";
    // Same range as parseOptions, 1 to 86400 seconds, reported in one message.
    const int timeoutSeconds = nonNegative(parser, QStringLiteral("timeout"), 60);
    if (timeoutSeconds == 0 || timeoutSeconds > 24 * 3600)
        throw UsageError(QStringLiteral("--timeout needs 1 to 86400 seconds."));
    o.timeoutMs = timeoutSeconds * 1000;
    o.settleMs = nonNegative(parser, QStringLiteral("settle"), 0);
    // --detail-sample 0 is allowed; previewDetailPages then reads no detail page.
    o.detailSample = nonNegative(parser, QStringLiteral("detail-sample"), 3);
    readEngineOptions(parser, o);
    return o;
}

// Every address the user gives goes through here: --page-text, --propose, --check --url, a
// capture's start and every line of --urls. The length bound is 2 * 1024 * 1024 = 2,097,152
// characters. Each refusal throws UsageError; readAddressList adds the file name and line number
// in front of its message.
QUrl checkedAddress(const QString &text)
{
    // Longer than a browser opens: Chromium gives such an address no page.
    if (text.size() > 2 * 1024 * 1024)
        throw UsageError(
            QStringLiteral("An address of %1 characters is longer than a browser opens (2 MB).").arg(text.size()));
    // An address that converts to an invalid or an empty QUrl is refused alike.
    const QUrl url = AddressFromUserText(text);
    if (!url.isValid() || url.isEmpty())
        throw UsageError(NotAnAddressMessage(text));
    if (!IsAllowedStartAddress(url))
        throw UsageError(RefusedAddressMessage(text));
    if (!url.isLocalFile() && url.host().isEmpty())
        throw UsageError(QStringLiteral("\"%1\" names no host.").arg(text));
    return url;
}

// Returns false only when WaitForReady gives up; a page that loads with an error still returns
// true, so callers check loadError() afterwards.
bool loadPage(HtmlEngine &engine, const QUrl &url, int timeoutMs)
{
    engine.navigate(url);
    return WaitForReady(engine, timeoutMs);
}

// Loads url into engine and waits for it; says why and gives the exit status when it fails.
std::optional<int> openPage(HtmlEngine &engine, const QUrl &url, const Options &o)
{
    // --timeout holds for the page's scripts as for its load.
    if (o.timeoutMs > 0)
        engine.setAnswerTimeout(o.timeoutMs);
    // What a local page leads to stays in its folder.
    engine.setLocalFileFolder(RunFileFolder(url, QString()));
    // A timeout and a load error are told apart: the first is WaitForReady returning false, the
    // second a non-empty loadError().
    if (!loadPage(engine, url, o.timeoutMs)) {
        say(QStringLiteral("Stopped: the page %1 did not finish loading within %2.")
                .arg(describe(url), WaitLengthText(o.timeoutMs)));
        return ExitFailed;
    }
    if (const QString reason = engine.loadError(); !reason.isEmpty()) {
        say(QStringLiteral("Stopped: the page did not load: %1 (%2)").arg(reason, describe(engine.lastLoadUrl())));
        return ExitFailed;
    }
    // The settle pause is taken only after a successful load; nullopt then tells the caller to go
    // on.
    if (o.settleMs > 0)
        PauseMs(o.settleMs);
    return std::nullopt;
}

// Writes the text of one page to --output. The page itself is named as an input, so a local page
// cannot be the output; for a web address toLocalFile() gives an empty path. The output lock is
// taken before the engine is made and held until return.
int runPageText(const Options &o, const EngineKit &kit)
{
    const QUrl url = checkedAddress(o.pageTextUrl);
    const GuardedOutput output = GuardOutput(o.output, {{url.toLocalFile(), QStringLiteral("the page it reads")}});
    const auto lock = OutputLock::take(output);
    const std::unique_ptr<HtmlEngine> page = onePageEngines(kit, o)();
    HtmlEngine &engine = *page;
    // openPage has already said why on stderr; only the exit status is passed on.
    if (const auto failed = openPage(engine, url, o))
        return *failed;
    const QString text = engine.pageText();
    // WriteWholeOutput returns a reason on failure and nothing on success.
    if (const auto why = WriteWholeOutput(output, text.toUtf8())) {
        say(QStringLiteral("Stopped: %1").arg(*why));
        return ExitFailed;
    }
    say(QStringLiteral("Wrote the page text of %1 to %2.")
            .arg(describe(engine.url()), output.isStream() ? QStringLiteral("standard output") : o.output));
    return ExitOk;
}

// A template is work of the user's: one already at the output is replaced
// only when asked to.
int runPropose(const Options &o, const EngineKit &kit)
{
    // Follows runPageText's steps, but refuses an existing output file unless --force is given,
    // and checks that before any page loads. A stream output is never refused.
    const QUrl url = checkedAddress(o.proposeUrl);
    const GuardedOutput output = GuardOutput(o.output, {{url.toLocalFile(), QStringLiteral("the page it reads")}});
    const auto lock = OutputLock::take(output);
    if (!output.isStream() && QFileInfo::exists(output.target) && !o.force)
        throw UsageError(
            QStringLiteral("Refusing to write to %1: it exists; give --force to replace it.").arg(o.output));
    const std::unique_ptr<HtmlEngine> pageEngine = onePageEngines(kit, o)();
    HtmlEngine &engine = *pageEngine;
    if (const auto failed = openPage(engine, url, o))
        return *failed;
    const QUrl page = engine.url();
    const QString pageText = engine.pageText();
    // The element list is taken before any click, so next is an index into the first page's
    // elements.
    const std::vector<ElementInfo> elements = engine.elements(ProposalElementTags());
    // The labels must fit the directory's other result pages too: the page
    // the element that reads like "next" opens is read and checked against.
    QString nextPageText;
    int next = -1;
    // ProposeNextPage leaves next at -1 when no element reads like a next link; then nextPageText
    // stays empty.
    ProposeNextPage(elements, &next);
    if (next >= 0) {
        // A next page that fails to load or read is only reported; the proposal is still made from
        // the first page with an empty second text.
        try {
            engine.clickElement(next);
            // A fixed pause of 50 ms, the --page-pause default, not o.pagePauseMs.
            PauseMs(50);
            if (!WaitForReady(engine, o.timeoutMs))
                say(QStringLiteral("The next page did not finish loading within %1.").arg(WaitLengthText(o.timeoutMs)));
            else if (const QString reason = engine.loadError(); !reason.isEmpty())
                say(QStringLiteral("The next page did not load: %1 (%2)").arg(reason, describe(engine.lastLoadUrl())));
            else {
                if (o.settleMs > 0)
                    PauseMs(o.settleMs);
                nextPageText = engine.pageText();
            }
        } catch (const EngineError &e) {
            say(QStringLiteral("The next page could not be read: %1").arg(e.message()));
        }
    }
    const Proposal proposal = ProposeTemplate(pageText, elements, nextPageText);
    // The explanation is said line by line, also when nothing was found.
    for (const QString &line : proposal.explanation.split(u'\n'))
        say(line);
    // Nothing is written when no structure was found, so an existing file that --force would
    // replace is kept.
    if (!proposal.found()) {
        say(QStringLiteral("Stopped: no repeating structure in %1; %2 was not written.").arg(describe(page), o.output));
        return ExitFailed;
    }
    TemplateContent content;
    content.state = proposal.state;
    // A template may open a local file only in its own folder.
    const bool startAllowed = output.isStream() ? !page.isLocalFile() : IsAllowedTemplateStart(page, output.target);
    if (startAllowed)
        content.StartAddress = page.toString();
    else
        say(QStringLiteral("The start address is left out: a template may only open local files in its own "
                           "folder. Give --url when you run it."));
    if (const auto why = WriteWholeOutput(output, TemplateFileBytes(QByteArray(), content))) {
        say(QStringLiteral("Stopped: %1").arg(*why));
        return ExitFailed;
    }
    // Standard output is recognised by the "-" text here, not by output.isStream() as in
    // runPageText.
    say(QStringLiteral("Wrote a template of %1 fields for %2 records to %3.")
            .arg(QString::number(proposal.state.FieldCount), QString::number(proposal.records),
                 o.output == u"-" ? QStringLiteral("standard output") : o.output));
    return ExitOk;
}

// The template, read and checked before the browser starts: a template that
// cannot work is refused with what is wrong and where, not found out record by
// record while the run reports success.
LoadedTemplate loadCheckedTemplate(const QString &path, bool sayWarnings)
{
    // The path must be a readable regular file; a folder is refused with the same message.
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable())
        throw UsageError(QStringLiteral("Can't load %1: no such readable file.").arg(path));
    // Loaded by absolute path, so FileName below and any folder checks on it do not depend on the
    // working directory.
    LoadedTemplate loaded = LoadTemplate(info.absoluteFilePath());
    QStringList errors;
    // Every error is gathered and thrown as one message, one line each, so the user sees all
    // problems at once. Warnings are said only when sayWarnings is set: a capture says them, and
    // --check puts them into its report instead.
    for (const TemplateDiagnostic &d : loaded.diagnostics) {
        if (d.severity == TemplateDiagnostic::Severity::Error)
            errors.append(QStringLiteral("%1: %2").arg(path, d.message));
        else if (sayWarnings)
            say(QStringLiteral("%1: warning: %2").arg(path, d.message));
    }
    if (!errors.isEmpty())
        throw UsageError(errors.join(u'\n'));
    loaded.state.FileName = info.absoluteFilePath();
    // A template that loads without errors but defines no field is still refused.
    if (loaded.state.FieldCount <= 0)
        throw UsageError(QStringLiteral("%1: %2").arg(path, TemplateErrorMessage));
    return loaded;
}

// Whether the HTTP engine reads the page as the browser does, said on stderr:
// a page read by the browser is read without it too and the texts compared.
void sayEligibility(HtmlEngine &engine, const QUrl &url, const QString &pageText, const Options &o)
{
    // When the engine is already the HTTP engine, its own ineligibility reasons are reported and
    // no second load happens.
    if (auto *http = qobject_cast<HttpHtmlEngine *>(&engine)) {
        const QStringList reasons = http->ineligibility();
        say(reasons.isEmpty() ? QStringLiteral("Eligible for the HTTP engine: nothing on the page needs the browser.")
                              : QStringLiteral("Not eligible for the HTTP engine: %1.").arg(reasons.join(u"; ")));
        return;
    }
    // A separate HTTP engine with the same user agent and local-file folder loads the page again;
    // it is eligible only when it loads, lists no reasons, and its page text equals the browser's
    // exactly.
    HttpHtmlEngine http;
    if (!o.userAgent.isEmpty())
        http.setUserAgent(o.userAgent);
    http.setLocalFileFolder(engine.localFileFolder());
    // A timeout leaves loadError() empty, which is why "timed out" is said in that case.
    if (!loadPage(http, url, o.timeoutMs) || !http.loadError().isEmpty())
        return say(QStringLiteral("Not eligible for the HTTP engine: it could not load the page (%1).")
                       .arg(http.loadError().isEmpty() ? QStringLiteral("timed out") : http.loadError()));
    if (const QStringList reasons = http.ineligibility(); !reasons.isEmpty())
        return say(QStringLiteral("Not eligible for the HTTP engine: %1.").arg(reasons.join(u"; ")));
    if (http.pageText() != pageText)
        return say(QStringLiteral("Not eligible for the HTTP engine: the page reads otherwise without the browser."));
    say(QStringLiteral("Eligible for the HTTP engine: the page reads alike with and without the browser."));
}

// What the template captures from one page, printed; the page is read live
// (with its elements and links) or from a page text file.
// The detail pages of the preview's first records (--detail-sample), read
// one after the other on one engine, as a capture reads each.
void previewDetailPages(PagePreview &preview, const TemplateState &state, const Options &o,
                        const EngineFactory &engines, const QString &localFileFolder)
{
    // The engine is made lazily, on the first record with a detail address, so no engine starts
    // when none has one.
    std::unique_ptr<HtmlEngine> engine;
    for (const RecordPreview &record : std::as_const(preview.records)) {
        // Every record counts toward the sample, including those without a detail address, which
        // get an entry with no fields. With --detail-sample 3 and record 2 lacking an address,
        // records 1, 2 and 3 are entered; with 0 the loop stops at once.
        if (preview.details.size() >= o.detailSample)
            break;
        DetailPreview detail;
        detail.record = record.number;
        detail.address = record.detailAddress;
        if (!detail.address.isEmpty()) {
            if (!engine) {
                engine = engines();
                if (o.timeoutMs > 0)
                    engine->setAnswerTimeout(o.timeoutMs);
            }
            // The local files a capture from the same start may open, no others.
            engine->setLocalFileFolder(localFileFolder);
            QString text;
            // A detail ends in one of three errors, a timeout, a load error or a failing
            // pageText(), or else it has fields.
            if (!loadPage(*engine, detail.address, o.timeoutMs)) {
                detail.error = PageTimeoutMessage(detail.address, o.timeoutMs);
            } else if (const QString reason = engine->loadError(); !reason.isEmpty()) {
                detail.error = reason;
            } else {
                if (o.settleMs > 0)
                    PauseMs(o.settleMs);
                try {
                    text = engine->pageText();
                } catch (const EngineError &e) {
                    detail.error = e.message();
                }
            }
            // A page that did not load has no fields to tell about: its error says why.
            if (detail.error.isEmpty())
                detail.fields = PreviewDetailFields(text, state);
        }
        preview.details.append(detail);
    }
}

int runCheck(const Options &o, const EngineKit &kit)
{
    // Warnings are not said here; they go into the report through subject.warnings.
    const LoadedTemplate loaded = loadCheckedTemplate(o.checkTemplate, false);
    const TemplateState &state = loaded.state;
    CheckSubject subject;
    subject.templatePath = o.checkTemplate;
    for (const TemplateDiagnostic &d : loaded.diagnostics)
        subject.warnings.append(d);

    PreviewInput input;
    QUrl start; // the page read, when one was
    // A page text file is read whole as UTF-8, and a leading byte order mark (U+FEFF) is dropped.
    // start stays an empty QUrl, which RunFileFolder receives below together with the template
    // path.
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
        start = url;
        const std::unique_ptr<HtmlEngine> pageEngine = onePageEngines(kit, o)();
        HtmlEngine &engine = *pageEngine;
        // With text output the failure is only said on stderr; with JSON a report is printed as
        // well, built from an empty preview input.
        if (const auto failed = openPage(engine, url, o)) {
            // openPage has said why on stderr; a program reading the JSON
            // gets a report all the same, with the page's error in it.
            if (o.json) {
                subject.page = describe(url);
                subject.live = true;
                PagePreview preview = PreviewPage(input, state);
                preview.error = PreviewReason::PageNotLoaded;
                const QString reason = engine.loadError();
                // An empty loadError() means openPage failed on the timeout.
                preview.errorMessage
                    = reason.isEmpty()
                          ? PageTimeoutMessage(url, o.timeoutMs)
                          : QStringLiteral("The page did not load: %1 (%2)").arg(reason, describe(engine.url()));
                QTextStream(stdout) << QString::fromUtf8(CheckReportJson(subject, state, preview));
            }
            return *failed;
        }
        // The text and what was left out of it come from one pageRead(), so they describe the same
        // reading.
        const PageRead read = engine.pageRead();
        input.pageText = read.text;
        input.leftOut = read.leftOut;
        // The candidates only, as a capture reads them.
        input.elements = engine.elements(NextPageCandidateTags(state));
        input.links = engine.links();
        input.page = engine.url();
        subject.page = describe(engine.url());
        subject.live = true;
        // Said through say, so the stdout report stays unmixed.
        sayEligibility(engine, url, input.pageText, o);
    }
    // As a capture gives up on a page whose records take longer than the timeout.
    input.deadline = QDeadlineTimer(o.timeoutMs);
    PagePreview preview = PreviewPage(input, state);
    if (state.Detail.enabled())
        previewDetailPages(preview, state, o, onePageEngines(kit, o), RunFileFolder(start, o.checkTemplate));
    QTextStream out(stdout);
    if (o.json)
        out << QString::fromUtf8(CheckReportJson(subject, state, preview));
    else
        out << CheckReportText(subject, state, preview);
    out.flush();
    // Exit 0 needs both a preview without error and at least one row; a page that loads but gives
    // no row exits 1.
    return preview.error.isEmpty() && preview.rowsYielded() > 0 ? ExitOk : ExitFailed;
}

// Every line is checked before anything starts: a typo on line 180 must not
// surface hours into the list. A list is read to its end also from a pipe or
// standard input ("-"); a list that names no address at all is refused, so
// that a list that could not be made never empties an output.
QList<ListedAddress> readAddressList(const QString &path)
{
    // OpenInput opens the path, "-" included. Line numbers count every line, blank and comment
    // lines too, so a message such as "urls.txt:180: ..." names the line as an editor shows it.
    // Only a line that starts with '#' after trimming is a comment; text after an address is part
    // of the address.
    QFile file;
    if (!OpenInput(file, path))
        throw UsageError(QStringLiteral("Can't read the address list %1: %2").arg(path, file.errorString()));
    QList<ListedAddress> list;
    int number = 0;
    // readLine() returns an empty array only at the end or on error; a blank line still holds its
    // line break, so it does not end the loop.
    for (QByteArray bytes = file.readLine(); !bytes.isEmpty(); bytes = file.readLine()) {
        ++number;
        const QString line = QString::fromUtf8(bytes).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        try {
            list.append({number, checkedAddress(line)});
        } catch (const UsageError &e) {
            throw UsageError(QStringLiteral("%1:%2: %3").arg(path, QString::number(number), e.message()));
        }
    }
    // Checked after the loop, so a read error that ended it early is not taken for the end of the
    // list.
    if (file.error() != QFileDevice::NoError)
        throw UsageError(QStringLiteral("Can't read the address list %1: %2").arg(path, file.errorString()));
    if (list.isEmpty())
        throw UsageError(QStringLiteral("The address list %1 names no address.").arg(path));
    return list;
}

// The raw bytes of the template, used with the loaded state to make the run's identity.
QByteArray templateBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw UsageError(QStringLiteral("Can't load %1: %2").arg(path, file.errorString()));
    return file.readAll();
}

// A shard's output that is already there: the finished part of this very
// run is done (running the same fan-out line again must not harvest it
// again), and a part of another run is no file to overwrite unasked. The
// exit status when the shard has nothing to do.
std::optional<int> finishedPart(const GuardedOutput &output, const RunIdentity &identity, const Options &o)
{
    // Nothing to check for standard output or with --restart, which means to replace the part.
    if (output.isStream() || o.restart)
        return std::nullopt;
    QFile file;
    if (!OpenForReading(file, output.target))
        return std::nullopt;
    // Only the first line is read, up to 1 << 20 = 1,048,576 bytes. Without a shard line or a
    // readable identity, nullopt hands the output to the later checks.
    const auto shardLine = RunOfShardLine(file.readLine(1 << 20));
    if (!shardLine)
        return std::nullopt;
    const QJsonObject &run = *shardLine;
    const auto theirs = RunIdentity::fromJson(run.value(QStringLiteral("identity")).toObject());
    if (!theirs)
        return std::nullopt;
    // A part of another run is refused with each difference named, whether or not it is complete.
    if (const QStringList differ = identity.differences(*theirs); !differ.isEmpty())
        throw UsageError(QStringLiteral("Refusing to write to %1: it is a part of another run (%2); move it away, or "
                                        "give --restart to replace it.")
                             .arg(o.output, differ.join(QStringLiteral("; "))));
    // An incomplete part, or one whose journal is still beside it, is left to the run so that it
    // can be resumed; only a complete part without a journal ends the shard with ExitOk.
    if (!run.value(QStringLiteral("complete")).toBool() || NameTaken(output.sideFile(QStringLiteral(".journal"))))
        return std::nullopt;
    say(QStringLiteral("%1 already holds this shard's finished part; nothing to do (give --restart to harvest it "
                       "again).")
            .arg(o.output));
    return ExitOk;
}

// --batch: one start address, or with --urls a list of them (or this
// shard's part of it), captured by one harvest session.
int runCapture(const Options &o, const EngineKit &kit)
{
    // The template and the address list are outputs that must never be written over; urlsFile is
    // empty for a single start.
    QList<NamedInput> inputs{{o.templatePath, QStringLiteral("the template itself")},
                             {o.urlsFile, QStringLiteral("the address list")}};
    // Loaded with warnings said; the bytes are read a second time for the run's identity.
    const LoadedTemplate loaded = loadCheckedTemplate(o.templatePath, true);
    const QByteArray bytes = templateBytes(o.templatePath);
    const bool single = o.urlsFile.isEmpty();
    QList<ListedAddress> list;
    if (single) {
        // --url takes precedence over the template's start address. Only the template's own start
        // is held to its folder by IsAllowedTemplateStart; an address given with --url was checked
        // by checkedAddress alone.
        const QString startText = o.url.isEmpty() ? loaded.StartAddress : o.url;
        if (startText.isEmpty())
            throw UsageError(QStringLiteral("%1 names no start address; give one with --url.").arg(o.templatePath));
        const QUrl start = checkedAddress(startText);
        if (o.url.isEmpty() && !IsAllowedTemplateStart(start, loaded.state.FileName))
            throw UsageError(RefusedTemplateFileMessage(startText));
        // A single start gets line number 0, as it comes from no list.
        list.append({0, start});
    } else {
        list = readAddressList(o.urlsFile);
    }
    // Gathered from the whole list, before sharding: every shard of one list then has the same
    // addresses in its identity and guards the same local pages.
    QList<QUrl> all;
    for (const ListedAddress &address : std::as_const(list)) {
        all.append(address.url);
        if (address.url.isLocalFile())
            inputs.append({address.url.toLocalFile(), QStringLiteral("a page the run reads")});
    }
    // Checked before anything is written or loaded; reading the inputs
    // first lets every one of them count.
    const GuardedOutput output = GuardOutput(o.output, inputs);
    CheckOutputFormat(output, o.format);
    // Made before the shard filter, so parts of one run compare alike in finishedPart and in
    // runMerge.
    RunIdentity identity = IdentityOfRun(o, bytes, loaded.state, all, single);
    if (o.shard) {
        // Runs before any engine is made, so a finished part costs no browser start.
        if (const auto done = finishedPart(output, identity, o))
            return *done;
    }
    if (o.shard) {
        QList<ListedAddress> mine;
        QSet<QString> hosts;
        // InShard gets the position in the checked list, not the file's line number. The host set
        // counts distinct lower-cased hosts of the whole list.
        for (qsizetype i = 0; i < list.size(); ++i) {
            hosts.insert(list[i].url.host().toLower());
            if (InShard(*o.shard, list[i].url, int(i)))
                mine.append(list[i]);
        }
        say(QStringLiteral("Shard %1 of %2: %3 of %4 addresses.")
                .arg(QString::number(o.shard->index), QString::number(o.shard->count), QString::number(mine.size()),
                     QString::number(list.size())));
        // E.g. 3 hosts and --shard I/5 by host: at most 3 of the 5 shards get addresses.
        if (o.shard->by == Shard::By::Host && hosts.size() < o.shard->count)
            say(QStringLiteral("Dealt by host, the list's %1 hosts fill at most %1 of the %2 shards; the others have "
                               "nothing to do, and one directory goes no faster for more machines (its politeness "
                               "limits it).")
                    .arg(QString::number(hosts.size()), QString::number(o.shard->count)));
        // Fewer distinct hosts than addresses means some host has several addresses, which line
        // dealing may spread over shards.
        if (o.shard->by == Shard::By::Line && hosts.size() < list.size())
            say(QStringLiteral("Dealt by line, one host's addresses go to several shards: --per-host and --delay "
                               "hold within each shard's process, not across the machines."));
        list = std::move(mine);
    }
    // With the template's state, so the engines get its reveal items.
    const EngineSettings settings = engineSettings(o, &loaded.state);
    // Made before the first page: an engine that cannot be had is a usage error.
    if (settings.choice != EngineChoice::Http && !kit.browserEngines)
        throw UsageError(QStringLiteral("This program has no browser engine; only --engine http works here."));
    // The session takes the address list and identity by move; its run() result is the exit
    // status.
    HarvestSession session(o, loaded.state, std::move(list), single, std::move(identity), output,
                           MakeEngineFactory(kit, settings));
    return session.run();
}

// The options --merge accepts: the output path, the shard outputs given as positional arguments,
// the format, the writing options and --partial.
struct MergeOptions
{
    QString output;
    QStringList inputs;
    QString format;
    OutputOptions writing;
    bool partial = false;
};

MergeOptions parseMergeOptions(const QCommandLineParser &parser)
{
    // Every option but the allowed five is refused; the phone and e-mail options get their own
    // message because the shard runs already applied them. optionNames() holds "merge" itself,
    // which is why it is allowed.
    for (const QString &name : parser.optionNames()) {
        static const QStringList allowed{QStringLiteral("merge"), QStringLiteral("format"), QStringLiteral("header"),
                                         QStringLiteral("csv-safe"), QStringLiteral("partial")};
        if (!allowed.contains(name))
            throw UsageError(name == u"phone-region" || name == u"valid-emails"
                                 ? QStringLiteral("--%1 does not go with --merge: give it to the shard runs, whose "
                                                  "values the merge takes as they are.")
                                       .arg(name)
                                 : QStringLiteral("--%1 does not go with --merge.").arg(name));
    }
    MergeOptions m;
    m.output = parser.value(QStringLiteral("merge"));
    m.inputs = parser.positionalArguments();
    if (m.inputs.isEmpty())
        throw UsageError(QStringLiteral("--merge OUT needs the shard outputs to merge as arguments."));
    m.format = parser.value(QStringLiteral("format")).toLower();
    if (const auto unknown = UnknownFormatMessage(m.format))
        throw UsageError(*unknown);
    m.writing.header = parser.isSet(QStringLiteral("header"));
    m.writing.csvSafe = parser.isSet(QStringLiteral("csv-safe"));
    m.partial = parser.isSet(QStringLiteral("partial"));
    requireStreamFormat(m.output, m.format);
    return m;
}

// Settles the rows of shard outputs as one process running the whole list
// would have, and writes them to the output in one go. Only the parts of one
// run go together, each once, all of them unless --partial says otherwise.
int runMerge(MergeOptions m)
{
    // Every input is guarded, so the output cannot be one of the shard files it reads; the lock is
    // held until return.
    QList<NamedInput> inputs;
    for (const QString &input : std::as_const(m.inputs))
        inputs.append({input, QStringLiteral("one of the inputs")});
    const GuardedOutput output = GuardOutput(m.output, inputs);
    CheckOutputFormat(output, m.format);
    const auto lock = OutputLock::take(output);

    // The rows of each part, in input order; parts maps shard index to file for duplicate and
    // missing checks, and failedByPart keeps each part's recorded failures.
    QList<QList<QStringList>> records;
    std::optional<RunIdentity> run;
    QString first;
    QString table;
    QMap<int, QString> parts;
    QHash<int, QJsonArray> failedByPart;
    for (const QString &input : std::as_const(m.inputs)) {
        ShardRows shard;
        QString why;
        // A shard still being written is refused before its lines are read.
        if (const auto unfinished = UnfinishedOutput(input))
            throw UsageError(QStringLiteral("%1 is not finished: %2. Let that shard end, or resume it, first.")
                                 .arg(input, *unfinished));
        if (!ReadJsonl(input, shard, &why, true))
            throw UsageError(why);
        const auto identity = RunIdentity::fromJson(shard.run.value(QStringLiteral("identity")).toObject());
        if (!identity || !identity->isShard())
            throw UsageError(QStringLiteral("%1 is not the output of a --shard run (it does not name its run); "
                                            "--merge takes the JSON Lines outputs of --shard runs.")
                                 .arg(input));
        // The first input fixes the run, its table name and the name used in later mismatch
        // messages; every later input is compared with it.
        if (!run) {
            run = identity;
            first = input;
            table = shard.run.value(QStringLiteral("table")).toString();
        } else if (const QStringList differ = identity->differences(*run, true); !differ.isEmpty()) {
            throw UsageError(QStringLiteral("%1 is part of another run than %2: %3.")
                                 .arg(input, first, differ.join(QStringLiteral("; "))));
        }
        if (parts.contains(identity->shardIndex))
            throw UsageError(QStringLiteral("%1 and %2 are both shard %3.")
                                 .arg(parts.value(identity->shardIndex), input, identity->shardText()));
        // A part that was stopped, or cut short since, would lose its rows
        // without a word.
        if (!shard.run.value(QStringLiteral("complete")).toBool(true))
            throw UsageError(QStringLiteral("%1 is shard %2 of a run that did not finish it (stopped or failed to "
                                            "write); resume that shard first.")
                                 .arg(input, identity->shardText()));
        // Checked only when "rows" is a number; a line without it passes.
        if (const QJsonValue rows = shard.run.value(QStringLiteral("rows"));
            rows.isDouble() && rows.toInt() != shard.records.size())
            throw UsageError(QStringLiteral("%1 holds %2 rows where its shard wrote %3: it was cut short or changed.")
                                 .arg(input, QString::number(shard.records.size()), QString::number(rows.toInt())));
        parts.insert(identity->shardIndex, input);
        failedByPart.insert(identity->shardIndex, shard.run.value(QStringLiteral("failed")).toArray());
        // Every record's keys must equal the run's fields in order; the message names the input's
        // line of that record.
        const QStringList keys = JsonlKeys(identity->fields);
        for (qsizetype r = 0; r < shard.records.size(); ++r) {
            if (shard.recordKeys[r] != keys)
                throw UsageError(QStringLiteral("%1:%2: its keys (%3) are not the run's fields (%4).")
                                     .arg(input, QString::number(shard.recordLines[r]),
                                          shard.recordKeys[r].join(QStringLiteral(", ")),
                                          keys.join(QStringLiteral(", "))));
        }
        records.append(std::move(shard.records));
    }
    QStringList missing;
    // Indices 0 to shardCount - 1 absent from parts are missing: 4 shards with parts 0 and 2 give
    // "1, 3".
    for (int i = 0; i < run->shardCount; ++i) {
        if (!parts.contains(i))
            missing.append(QString::number(i));
    }
    if (!missing.isEmpty() && !m.partial)
        throw UsageError(QStringLiteral("Shard %1 of %2 is missing; give every part, or --partial to merge "
                                        "without the missing ones.")
                             .arg(missing.join(QStringLiteral(", ")), QString::number(run->shardCount)));
    if (!missing.isEmpty())
        say(QStringLiteral("Merging without shard %1 of %2 (--partial).")
                .arg(missing.join(QStringLiteral(", ")), QString::number(run->shardCount)));
    // The addresses the parts could not capture, as each part recorded them.
    int failed = 0;
    int detailsFailed = 0; // of those, addresses whose rows are all there, some detail cells empty
    // QMap iterates by shard index, so failures are reported shard by shard in ascending order
    // whatever the order of the inputs.
    for (auto it = parts.cbegin(); it != parts.cend(); ++it) {
        for (const QJsonValue &f : std::as_const(failedByPart[it.key()])) {
            const QJsonObject failure = f.toObject();
            // A failure with detail failures counts as an address whose rows are there with empty
            // detail cells, not as missing rows.
            if (failure.value(QStringLiteral("details")).toInt() > 0)
                ++detailsFailed;
            say(QStringLiteral("Shard %1/%2 failed on %3 (list line %4): %5")
                    .arg(QString::number(it.key()), QString::number(run->shardCount),
                         failure.value(QStringLiteral("address")).toString(),
                         QString::number(failure.value(QStringLiteral("line")).toInt()),
                         failure.value(QStringLiteral("reason")).toString()));
            ++failed;
        }
    }
    // Settled once over all parts and the run's fields, as one process over the whole list would
    // have done.
    const std::unique_ptr<ResultRows> settled = SettledRows(std::move(records), run->fields);
    m.writing.tableName = table;
    // Only a file output gets a writer; for standard output WriteRows is handed nullptr.
    const std::unique_ptr<OutputWriter> writer
        = output.isStream() ? nullptr : WriterFor(output.target, m.format, m.writing);
    if (const auto failure = WriteRows(*settled, output, m.format, m.writing, writer.get())) {
        say(QStringLiteral("Stopped: %1").arg(failure->simplified()));
        return ExitFailed;
    }
    say(QStringLiteral("Merged %1 rows from %2 files into %3.")
            .arg(QString::number(settled->rowCount()), QString::number(m.inputs.size()), m.output));
    if (writer && !writer->summary().isEmpty())
        say(writer->summary());
    // Failures and missing parts do not stop the writing; they only make the exit status 1
    // afterwards. E.g. 3 failures of which 1 had details give "2 ... failed" and "1 ... had detail
    // pages".
    if (failed > 0) {
        if (detailsFailed < failed)
            say(QStringLiteral("Stopped: %1 of the list's addresses failed; their rows are missing.")
                    .arg(failed - detailsFailed));
        if (detailsFailed > 0)
            say(QStringLiteral("Stopped: %1 of the list's addresses had detail pages that did not load; their rows "
                               "have empty detail cells.")
                    .arg(detailsFailed));
        return ExitFailed;
    }
    if (!missing.isEmpty()) {
        say(QStringLiteral("Stopped: shard %1 of %2 was missing (--partial); its rows are not in %3.")
                .arg(missing.join(QStringLiteral(", ")), QString::number(run->shardCount), m.output));
        return ExitFailed;
    }
    return ExitOk;
}

// Long options belong to the command line tool (an unknown one is a usage
// error, not a template path); so do -h and -v.
bool namesHeadlessCommand(int argc, char *argv[])
{
    // argv[0] is skipped. Any argument beginning with "--", even "--" alone, or exactly "-h" or
    // "-v", makes the command headless; a lone file argument does not, and the caller then opens
    // the window.
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--", 2) == 0 || std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "-v") == 0)
            return true;
    }
    return false;
}

} // namespace

// Returns nullopt when the arguments ask for no headless command, and otherwise the exit status of
// the command after it has run.
std::optional<int> RunHeadlessCommand(int argc, char *argv[], const EngineKit &kit)
{
    if (!namesHeadlessCommand(argc, argv))
        return std::nullopt;

    // Headless on its own: no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // stderr carries the run's progress and errors; the engine's and Qt's own
    // start-up chatter (graphics back ends, runtime folders) is not for users.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        // Only critical and fatal messages reach the user; debug, info and warning output is
        // dropped.
        if (type == QtCriticalMsg || type == QtFatalMsg)
            say(message);
    });
    // The application is made only after QT_QPA_PLATFORM is set, since the platform plugin is
    // chosen when it is constructed.
    const std::unique_ptr<QCoreApplication> app = kit.makeApplication(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("harvexa"));
    QCoreApplication::setApplicationVersion(QStringLiteral(HARVEXA_VERSION));

    QCommandLineParser parser;
    addOptions(parser);
    // The arguments as given, byte for byte: a file name in another encoding
    // than UTF-8 names the same file when it is written.
    QStringList arguments;
    // argv[0] is converted too, since parse() takes the program name as the first element.
    for (int i = 0; i < argc; ++i)
        arguments.append(FileNameFromNative(QByteArray(argv[i])));
    if (!parser.parse(arguments)) {
        say(parser.errorText() + QStringLiteral("\nTry \"harvexa --help\"."));
        return ExitUsage;
    }
    // An option given twice would be taken once, silently: which one the
    // user meant is not ours to guess.
    {
        // A repeated option appears once per occurrence here, so a count above 1 finds it, e.g.
        // --url given twice.
        const QStringList names = parser.optionNames();
        for (const QString &name : names) {
            if (names.count(name) > 1) {
                say(QStringLiteral("--%1 is given more than once.\nTry \"harvexa --help\".").arg(name));
                return ExitUsage;
            }
        }
    }
    // Help and version come after the duplicate check and before any command, so "--help --batch
    // x" only prints help.
    if (parser.isSet(QStringLiteral("help"))) {
        QTextStream(stdout) << parser.helpText();
        return ExitOk;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        QTextStream(stdout) << "Harvexa " << QStringLiteral(HARVEXA_VERSION) << Qt::endl;
        return ExitOk;
    }
    try {
        // --merge is checked before --check, and --check before the others; parseOptions then
        // allows only one of --batch, --page-text and --propose, and with neither --propose nor a
        // template the command is --page-text.
        if (parser.isSet(QStringLiteral("merge")))
            return runMerge(parseMergeOptions(parser));
        if (parser.isSet(QStringLiteral("check")))
            return runCheck(parseCheckOptions(parser), kit);
        const Options options = parseOptions(parser);
        if (!options.proposeUrl.isEmpty())
            return runPropose(options, kit);
        if (options.templatePath.isEmpty())
            return runPageText(options, kit);
        return runCapture(options, kit);
    } catch (const UsageError &e) {
        say(e.message() + QStringLiteral("\nTry \"harvexa --help\"."));
        return ExitUsage;
    } catch (const std::exception &e) {
        say(QStringLiteral("Stopped: error: %1").arg(QString::fromUtf8(e.what())));
        return ExitFailed;
    }
}

} // namespace harvexa
