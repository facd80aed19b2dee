// The waits run the event loop instead of spinning, and give up when told.

#include "enginefixture.h"
#include "testserver.h"

#include "browser/pagetext.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <ctime>
#include <memory>
#ifdef __linux__
#include <sys/resource.h>
#endif

namespace harvexa::test {

using namespace Qt::StringLiterals;

namespace {

// Processor time of the calling thread (the GUI thread, where a spinning wait
// would burn it); Chromium's own threads in this process do not count.
double cpuSeconds()
{
#ifdef __linux__
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
#else
    return double(std::clock()) / CLOCKS_PER_SEC;
#endif
}

} // namespace

TEST(Waits, PauseIdlesTheProcessor)
{
    QElapsedTimer wall;
    wall.start();
    const double cpuBefore = cpuSeconds();
    PauseMs(300);
    const double cpu = cpuSeconds() - cpuBefore;
    EXPECT_GE(wall.elapsed(), 250);
    EXPECT_LT(cpu, 0.1) << "a 300 ms pause used " << cpu << " s of processor time";
}

TEST_F(EngineTest, WaitForReadyGivesUpAfterItsTimeout)
{
    TestServer server;
    server.addPage(u"/slow.html"_s, page(u"<p>slow</p>"_s), 1500);
    m_engine.navigate(server.url(u"/slow.html"_s));
    EXPECT_FALSE(WaitForReady(m_engine, 100));
    EXPECT_TRUE(m_engine.busy());
    ASSERT_TRUE(WaitForReady(m_engine));
    EXPECT_EQ(ReadPageText(m_engine), u"Key?\r\nP: slow\r\n"_s);
}

TEST_F(EngineTest, WaitForReadyEndsWhenTheEngineGoes)
{
    TestServer server;
    server.addPage(u"/slow.html"_s, page(u"<p>slow</p>"_s), 3000);
    auto engine = std::make_unique<WebEngineHtmlEngine>();
    engine->navigate(server.url(u"/slow.html"_s));
    QTimer::singleShot(100, [&engine] { engine.reset(); });
    EXPECT_FALSE(WaitForReady(*engine));
    EXPECT_FALSE(engine);
}

} // namespace harvexa::test

namespace harvexa::test {

// Closing the window ends the application's event loop while a capture may be
// waiting in a nested one; from then on every exec() returns at once, so a
// wait that looped on it would spin forever. It must unwind instead. Run in a
// child process, since the quit cannot be undone in this one.
TEST(WaitsDeathTest, QuittingInterruptsWaits)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            QTimer::singleShot(100, qApp, [] { QCoreApplication::exit(0); });
            try {
                for (;;)
                    PauseMs(50);
            } catch (const WaitInterrupted &) {
                std::_Exit(0);
            }
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace harvexa::test
