// The core's throughput on large inputs, each against a floor measured in the
// same binary:
//   - AnalyzeNewData into empty rows against plain PCRE2 scans of the same
//     patterns over the same page text (no segmentation, no cleaning, no rows);
//   - the rows' duplicate test and sorted insertion at 10,000 and 100,000 rows,
//     and 100,000 duplicates refused;
//   - the CSV save against one fwrite of the same bytes;
//   - a search that finds nothing in a long page text, through the Regex
//     wrapper (whose budget for the whole search costs extra past the first
//     10,000 units) against plain PCRE2;
//   - the template workbench's preview of a page of 50 records, with a grid of
//     10,000 rows to mark duplicates against and the page's elements and
//     links, against its target of 100 ms (it runs again on every edit).
// After the runs a summary prints the ratios that docs/PERFORMANCE.md quotes.

#include "base/regex.h"
#include "bench/benchdata.h"
#include "capture/extraction.h"
#include "results/csvexport.h"
#include "results/resultrows.h"
#include "support/rowfill.h"
#include "workbench/preview.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <pcre2.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <unistd.h>

namespace harvexa::bench {
namespace {

using namespace Qt::Literals::StringLiterals;

constexpr int SmallPage = 1'000;
constexpr int MediumPage = 10'000;
constexpr int LargePage = 100'000;

// A fixed collation, so that the row order does not follow the machine's locale.
QLocale benchLocale()
{
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

// Inputs are built once per size and shared by the benchmarks that compare.
const QString &cachedPage(int records)
{
    static std::map<int, QString> pages;
    auto it = pages.find(records);
    if (it == pages.end())
        it = pages.emplace(records, pageText(records)).first;
    return it->second;
}

const std::vector<RowValues> &cachedRows(int records)
{
    static std::map<int, std::vector<RowValues>> rows;
    auto it = rows.find(records);
    if (it == rows.end())
        it = rows.emplace(records, rowValues(records)).first;
    return it->second;
}

std::unique_ptr<ResultRows> filledRows(const std::vector<RowValues> &values)
{
    auto rows = std::make_unique<ResultRows>(benchLocale());
    for (const RowValues &v : values) {
        if (!rows->holdsValues(v.all))
            rows->appendRow(v.rowText, v.subTexts);
    }
    return rows;
}

class SilentHost : public ExtractionHost
{};

// (a) Segmentation, extraction, cleaning and the rows, as one capture does them.
void AnalyzeNewDataBench(benchmark::State &state)
{
    const int records = int(state.range(0));
    const QString &page = cachedPage(records);
    const TemplateState tpl = benchTemplate();
    SilentHost host;
    for (auto _ : state) {
        state.PauseTiming();
        auto rows = std::make_unique<ResultRows>(benchLocale());
        state.ResumeTiming();
        const CaptureTally tally = AnalyzeNewData(page, tpl, *rows, host);
        state.PauseTiming();
        if (tally.added != records)
            state.SkipWithError("not every record became a row");
        rows.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * records);
}

// One pattern compiled the way the wrapper compiles it (UTF that tolerates invalid
// input, any line break, JIT). Without PCRE2_MATCH_INVALID_UTF every call would
// check the whole rest of the subject first, and a scan would grow with the
// square of the page.
class PlainPattern
{
public:
    PlainPattern(const QString &pattern, uint32_t options)
    {
        pcre2_compile_context *context = pcre2_compile_context_create(nullptr);
        pcre2_set_newline(context, PCRE2_NEWLINE_ANY);
        int error = 0;
        PCRE2_SIZE offset = 0;
        m_code = pcre2_compile(reinterpret_cast<PCRE2_SPTR16>(pattern.utf16()), PCRE2_SIZE(pattern.size()),
                               PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | options, &error, &offset, context);
        pcre2_compile_context_free(context);
        if (!m_code)
            return;
        pcre2_jit_compile(m_code, PCRE2_JIT_COMPLETE);
        m_data = pcre2_match_data_create_from_pattern(m_code, nullptr);
    }
    ~PlainPattern()
    {
        pcre2_match_data_free(m_data);
        pcre2_code_free(m_code);
    }
    PlainPattern(const PlainPattern &) = delete;
    PlainPattern &operator=(const PlainPattern &) = delete;

    bool valid() const { return m_code != nullptr; }

    // Every match of the whole text, left to right; each gives `group` as a QString.
    QStringList scan(const QString &text, int group) const
    {
        QStringList found;
        const auto subject = reinterpret_cast<PCRE2_SPTR16>(text.utf16());
        const auto length = PCRE2_SIZE(text.size());
        const PCRE2_SIZE *ovector = pcre2_get_ovector_pointer(m_data);
        PCRE2_SIZE from = 0;
        while (pcre2_match(m_code, subject, length, from, PCRE2_NOTEMPTY, m_data, nullptr) > 0) {
            const auto start = qsizetype(ovector[2 * group]);
            found.append(text.mid(start, qsizetype(ovector[2 * group + 1]) - start));
            from = ovector[1];
        }
        return found;
    }

private:
    pcre2_code *m_code = nullptr;
    pcre2_match_data *m_data = nullptr;
};

// (b) The floor: the record pattern and the six field patterns, each scanned once
// over the whole page text.
void PcreFloorBench(benchmark::State &state)
{
    const int records = int(state.range(0));
    const QString &page = cachedPage(records);
    const TemplateState tpl = benchTemplate();
    const PlainPattern recordPattern(tpl.Fields.front().Label, PCRE2_CASELESS | PCRE2_DOTALL);
    std::vector<std::unique_ptr<PlainPattern>> fields;
    for (const QString &pattern : fieldPatterns(tpl))
        fields.push_back(std::make_unique<PlainPattern>(pattern, 0));
    const bool compiled = recordPattern.valid() && std::all_of(fields.begin(), fields.end(), [](const auto &field) {
                              return field->valid();
                          });
    if (!compiled) {
        state.SkipWithError("a pattern did not compile");
        return;
    }
    for (auto _ : state) {
        qsizetype matches = recordPattern.scan(page, 0).size();
        for (const auto &field : fields)
            matches += field->scan(page, 1).size();
        if (matches != qsizetype(records) * 7)
            state.SkipWithError("a pattern did not match every record");
        benchmark::DoNotOptimize(matches);
    }
    state.SetItemsProcessed(state.iterations() * records);
}

// (e) Searches of the 10,000-record page text that find nothing: one with a
// literal start that PCRE2 skips to, one that tries at every digit.
const char16_t *const MissingPatterns[] = {u"TDfax: (.+)", u"(\\d+) of 6 stars"};

void LongSearchBench(benchmark::State &state)
{
    const QString &page = cachedPage(MediumPage);
    const Regex re(QString::fromUtf16(MissingPatterns[state.range(0)]));
    RegexMatch match;
    for (auto _ : state) {
        if (re.match(page, 0, match))
            state.SkipWithError("the pattern matched");
    }
}

void PlainLongSearchBench(benchmark::State &state)
{
    const QString &page = cachedPage(MediumPage);
    const PlainPattern plain(QString::fromUtf16(MissingPatterns[state.range(0)]), 0);
    for (auto _ : state) {
        if (!plain.scan(page, 0).isEmpty())
            state.SkipWithError("the pattern matched");
    }
}

// (c) Distinct rows in random row-text order into an empty grid.
void RowsDistinctBench(benchmark::State &state)
{
    const std::vector<RowValues> &values = cachedRows(int(state.range(0)));
    for (auto _ : state) {
        auto rows = filledRows(values);
        state.PauseTiming();
        if (rows->rowCount() != int(values.size()))
            state.SkipWithError("a distinct row was refused");
        rows.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// (c) The same rows offered again: every one is refused.
void RowsDuplicatesBench(benchmark::State &state)
{
    const std::vector<RowValues> &values = cachedRows(int(state.range(0)));
    const auto rows = filledRows(values);
    for (auto _ : state) {
        int refused = 0;
        for (const RowValues &v : values) {
            if (rows->holdsValues(v.all))
                ++refused;
            else
                rows->appendRow(v.rowText, v.subTexts);
        }
        if (refused != int(values.size()))
            state.SkipWithError("a duplicate was added");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// (d) Both write into one temporary folder, so the file system is the same.
struct CsvTarget
{
    QTemporaryDir dir;
    QString path() const { return dir.filePath(u"rows.csv"_s); }
};

void SaveCsvBench(benchmark::State &state)
{
    const auto rows = filledRows(cachedRows(int(state.range(0))));
    const CsvTarget target;
    const QString path = target.path();
    for (auto _ : state) {
        if (SaveRowsAsCsv(*rows, path))
            state.SkipWithError("the CSV file could not be saved");
    }
    state.SetBytesProcessed(state.iterations() * CsvContent(*rows).size());
}

// Building the content alone: where the save's time goes besides the disk.
void CsvContentBench(benchmark::State &state)
{
    const auto rows = filledRows(cachedRows(int(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(CsvContent(*rows));
}

void RawWriteBench(benchmark::State &state)
{
    const auto rows = filledRows(cachedRows(int(state.range(0))));
    const QByteArray bytes = CsvContent(*rows);
    const CsvTarget target;
    const QByteArray path = target.path().toLocal8Bit();
    for (auto _ : state) {
        std::FILE *file = std::fopen(path.constData(), "wb");
        const auto size = std::size_t(bytes.size());
        const bool written = file && std::fwrite(bytes.constData(), 1, size, file) == size;
        if (!file || std::fclose(file) != 0 || !written)
            state.SkipWithError("the raw write failed");
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

constexpr int PreviewPage50 = 50;

// (f) The preview on every edit: the page text was read once; the records,
// the reasons, the duplicate marks, the next-page element and the reveal
// links are worked out again.
void PreviewBench(benchmark::State &state)
{
    const int records = int(state.range(0));
    const QString &page = cachedPage(records);
    TemplateState tpl = benchTemplate();
    tpl.NextPage.Pattern = u"Next \u00bb|Next"_s;
    tpl.NextPage.Type = u"nextpagebytext"_s;
    tpl.PhoneTogglePattern = u"\"Show number\""_s;
    ResultRows grid(benchLocale());
    SilentHost host;
    AnalyzeNewData(cachedPage(MediumPage), tpl, grid, host);
    PreviewInput input;
    input.pageText = page;
    input.grid = &grid;
    std::vector<ElementInfo> elements(400);
    for (int i = 0; i < int(elements.size()); ++i) {
        elements[std::size_t(i)].index = i;
        elements[std::size_t(i)].tagName = u"A"_s;
        elements[std::size_t(i)].innerText = i == 390 ? u"Next"_s : u"Show number"_s;
    }
    input.elements = elements;
    input.links = elements;
    for (auto _ : state) {
        const PagePreview preview = PreviewPage(input, tpl);
        if (preview.records.size() != records || !preview.nextPage.found)
            state.SkipWithError("the preview missed records or the next page");
        benchmark::DoNotOptimize(preview);
    }
    state.SetItemsProcessed(state.iterations() * records);
}

// Three runs of each and their medians: the machines this runs on are shared,
// and one slow run should not decide a ratio.
void timed(benchmark::internal::Benchmark *b)
{
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3)->ReportAggregatesOnly();
}

BENCHMARK(AnalyzeNewDataBench)->Apply(timed)->Arg(SmallPage)->Arg(MediumPage)->Arg(LargePage);
BENCHMARK(PcreFloorBench)->Apply(timed)->Arg(SmallPage)->Arg(MediumPage)->Arg(LargePage);
BENCHMARK(RowsDistinctBench)->Apply(timed)->Arg(MediumPage)->Arg(LargePage);
BENCHMARK(RowsDuplicatesBench)->Apply(timed)->Arg(LargePage);
BENCHMARK(SaveCsvBench)->Apply(timed)->Arg(LargePage);
BENCHMARK(CsvContentBench)->Apply(timed)->Arg(LargePage);
BENCHMARK(RawWriteBench)->Apply(timed)->Arg(LargePage);
BENCHMARK(LongSearchBench)->Apply(timed)->Arg(0)->Arg(1);
BENCHMARK(PlainLongSearchBench)->Apply(timed)->Arg(0)->Arg(1);
BENCHMARK(PreviewBench)->Apply(timed)->Arg(PreviewPage50);

// Real and CPU time per iteration, in seconds.
struct Times
{
    double real = 0;
    double cpu = 0;
};

// Keeps the times of every run for the summary: the median of the repetitions,
// or the single run when only one was asked for (--benchmark_repetitions=1
// does not override the three set above, a filter and --benchmark_min_time do).
class CollectingReporter : public benchmark::ConsoleReporter
{
public:
    // Colours only on a terminal, so that `make bench | tee` stays plain text.
    CollectingReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.error_occurred)
                continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Aggregate && !median)
                continue;
            const std::string key = run.run_name.function_name + '/' + run.run_name.args;
            const double unit = benchmark::GetTimeUnitMultiplier(run.time_unit);
            if (median || !m_times.contains(key))
                m_times[key] = {run.GetAdjustedRealTime() / unit, run.GetAdjustedCPUTime() / unit};
        }
        ConsoleReporter::ReportRuns(runs);
    }

    std::optional<Times> times(const char *function, int arg) const
    {
        const auto it = m_times.find(std::string(function) + '/' + std::to_string(arg));
        if (it == m_times.end())
            return std::nullopt;
        return it->second;
    }

private:
    std::map<std::string, Times> m_times;
};

// One line: both times in ms, the real-time ratio against its target, and the
// CPU-time ratio, which a busy machine disturbs less.
void printRatio(const std::string &what, std::optional<Times> measured, std::optional<Times> floor, double target)
{
    if (!measured || !floor || floor->real <= 0 || floor->cpu <= 0) {
        std::printf("  %-42s %9s %9s %7s\n", what.c_str(), "-", "-", "-");
        return;
    }
    const double real = measured->real / floor->real;
    const double cpu = measured->cpu / floor->cpu;
    std::printf("  %-42s %9.1f %9.1f %7.2f %7.2f   <= %-3g %s\n", what.c_str(), measured->real * 1e3, floor->real * 1e3,
                real, cpu, target, real <= target ? "met" : "MISSED");
}

void printTime(const std::string &what, std::optional<Times> measured)
{
    if (measured)
        std::printf("  %-42s %9.1f   (CPU %.1f)\n", what.c_str(), measured->real * 1e3, measured->cpu * 1e3);
}

void printSummary(const CollectingReporter &r)
{
    std::printf("\nSummary: real time per iteration in ms; ratios of real and of CPU time\n");
    std::printf("  %-42s %9s %9s %7s %7s   %s\n", "", "measured", "floor", "real", "CPU", "target");
    for (const int size : {SmallPage, MediumPage, LargePage}) {
        printRatio("(a)/(b) AnalyzeNewData / PCRE2, " + std::to_string(size), r.times("AnalyzeNewDataBench", size),
                   r.times("PcreFloorBench", size), 3);
    }
    printRatio("(c) rows distinct, 100000 / 10000", r.times("RowsDistinctBench", LargePage),
               r.times("RowsDistinctBench", MediumPage), 15);
    printTime("(c) rows duplicates, 100000 refused", r.times("RowsDuplicatesBench", LargePage));
    printRatio("(d) SaveRowsAsCsv / one fwrite, 100000 rows", r.times("SaveCsvBench", LargePage),
               r.times("RawWriteBench", LargePage), 2);
    printTime("(d) of which CsvContent", r.times("CsvContentBench", LargePage));
    if (const auto preview = r.times("PreviewBench", PreviewPage50)) {
        constexpr double TargetMs = 100;
        std::printf("  %-42s %9.2f   (CPU %.2f)   <= %g ms %s\n", "(f) preview of a 50-record page",
                    preview->real * 1e3, preview->cpu * 1e3, TargetMs,
                    preview->real * 1e3 <= TargetMs ? "met" : "MISSED");
    }
    for (int i = 0; i < 2; ++i) {
        const auto regex = r.times("LongSearchBench", i);
        const auto plain = r.times("PlainLongSearchBench", i);
        if (regex && plain && plain->real > 0) {
            std::printf("  (e) search finding nothing, %-14s %9.2f %9.2f %7.2f   (no target)\n",
                        QString::fromUtf16(MissingPatterns[i]).toUtf8().constData(), regex->real * 1e3,
                        plain->real * 1e3, regex->real / plain->real);
        }
    }
}

} // namespace
} // namespace harvexa::bench

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    harvexa::bench::CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    harvexa::bench::printSummary(reporter);
    return 0;
}
