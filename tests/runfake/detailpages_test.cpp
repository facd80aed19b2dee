// Detail pages on scripted engines: how many load at once through the load
// gate, what a page that fails or never completes gives, and what a stop
// among them keeps.

#include "support/fakehtmlengine.h"
#include "support/qtprinters.h"
#include "support/resultpages.h"

#include "browser/waits.h"
#include "results/resultrows.h"
#include "run/capturerun.h"
#include "run/detailpages.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace harvexa::test {
namespace {

QUrl at(const QString &path)
{
    return QUrl(u"https://dir.test/"_s + path);
}

// Detail pages d0..d5 that load in 20 ms and give their name as Pmail; d3 is
// missing (404), d4 never completes, d5's renderer crashes.
EngineFactory detailEngines()
{
    return [] {
        auto engine = std::make_unique<FakeHtmlEngine>();
        for (int i = 0; i < 6; ++i) {
            if (i == 3)
                continue;
            FakePage page;
            page.url = at(u"d%1"_s.arg(i));
            page.loadDelayMs = i == 4 ? FakePage::NeverCompletes : 20;
            page.pageText += u"Pmail: d%1@dir.test\r\n"_s.arg(i);
            if (i == 5)
                page.loadError = u"the page's process crashed"_s;
            engine->addPage(page);
        }
        return engine;
    };
}

DetailPageRule mailRule()
{
    DetailPageRule rule;
    rule.Link = u"Pcity"_s;
    FieldSpec mail;
    mail.Label = u"Pmail"_s;
    rule.Fields = {mail};
    return rule;
}

TEST(DetailPagesLoad, UpToParallelAtOnceAndEachFailureWithItsReason)
{
    for (const int parallel : {1, 2, 4}) {
        SCOPED_TRACE(parallel);
        RunOptions options;
        options.pagePauseMs = 0;
        options.pageTimeoutMs = 400;
        DetailPages details(mailRule(), detailEngines(), parallel, options, QString());
        int loading = 0;
        int most = 0;
        details.setLoadGate(
            [&](const QUrl &, std::function<void()> load) {
            most = std::max(most, ++loading);
            load();
            },
            [&](const QUrl &) { --loading; });
        QHash<QUrl, DetailResult> results;
        QObject::connect(&details, &DetailPages::loaded,
                         [&results](const QUrl &url, const DetailResult &result) { results.insert(url, result); });
        QEventLoop loop;
        QObject::connect(&details, &DetailPages::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(10'000, &loop, &QEventLoop::quit);
        details.load({at(u"d0"_s), at(u"d1"_s), at(u"d2"_s), at(u"d3"_s), at(u"d4"_s), at(u"d5"_s)});
        loop.exec();

        EXPECT_EQ(most, parallel);
        EXPECT_EQ(loading, 0) << "a load was not reported done";
        ASSERT_EQ(results.size(), 6);
        for (int i : {0, 1, 2}) {
            EXPECT_EQ(results[at(u"d%1"_s.arg(i))].cells, (QList<QStringList>{{u"d%1@dir.test"_s.arg(i)}}));
            EXPECT_TRUE(results[at(u"d%1"_s.arg(i))].error.isEmpty());
        }
        EXPECT_EQ(results[at(u"d3"_s)].error, u"HTTP status 404"_s);
        EXPECT_EQ(results[at(u"d4"_s)].error, PageTimeoutMessage(at(u"d4"_s), 400));
        EXPECT_EQ(results[at(u"d5"_s)].error, u"the page's process crashed"_s);
    }
}

// A stop while a page's detail pages load keeps the rows whose detail pages
// are done, and leaves the others for the page's next reading.
TEST(DetailPagesLoad, AStopKeepsTheRowsWhoseDetailPagesAreDone)
{
    FakeHtmlEngine engine;
    engine.addPage(
        ResultPage(at(u"p1"_s), {u"Alder"_s, u"Birch"_s, u"Cedar"_s}, QUrl(), {}, {u"d0"_s, u"d1"_s, u"d4"_s}));
    TemplateState state = NameTemplate();
    state.Detail = mailRule();
    ResultRows rows;
    RunOptions options;
    options.pagePauseMs = 0;
    CaptureRun run(engine, std::make_shared<const TemplateState>(state), rows, options);
    run.setDetailEngines(detailEngines(), 3);
    QObject::connect(&run, &CaptureRun::detailsProgress, &run, [&run](int done, int) {
        if (done == 2)
            run.stop();
    });
    engine.navigate(at(u"p1"_s));
    const RunResult result = run.exec(CaptureRun::WaitForPage);

    EXPECT_EQ(result.end, RunEnd::Stopped);
    ASSERT_EQ(rows.rowCount(), 2);
    EXPECT_EQ(rows.cells(0), (QList<QStringList>{{u"Alder"_s}, {u"d0@dir.test"_s}}));
    EXPECT_EQ(rows.cells(1), (QList<QStringList>{{u"Birch"_s}, {u"d1@dir.test"_s}}));
}

} // namespace
} // namespace harvexa::test
