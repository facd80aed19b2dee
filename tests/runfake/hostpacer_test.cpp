// The politeness of a list's runs: runs per host, and the rest a host gets
// between two page loads.

#include "multirun/hostpacer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

namespace harvexa {
namespace {

// Runs the event loop until `done` holds or `limitMs` pass.
bool waitFor(const std::function<bool()> &done, int limitMs = 5000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limitMs) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

TEST(HostPacer, RunsPerHostAreCountedApart)
{
    HostPacer pacer(2, 0);
    const QString a = QStringLiteral("a.example"), b = QStringLiteral("b.example");
    pacer.runStarted(a);
    EXPECT_TRUE(pacer.canStartRun(a));
    pacer.runStarted(a);
    EXPECT_FALSE(pacer.canStartRun(a));
    EXPECT_TRUE(pacer.canStartRun(b)); // another host is not held up
    pacer.runEnded(a);
    EXPECT_TRUE(pacer.canStartRun(a));
    pacer.runEnded(a);
    pacer.runEnded(a); // one end too many does not give a host a third run
    pacer.runStarted(a);
    pacer.runStarted(a);
    EXPECT_FALSE(pacer.canStartRun(a));

    EXPECT_TRUE(HostPacer(0, 0).canStartRun(a)) << "at least one run per host";
}

TEST(HostPacer, WithoutDelayLoadsStartAtOnce)
{
    HostPacer pacer(1, 0);
    int loads = 0;
    pacer.beforeLoad(QStringLiteral("a"), [&] { ++loads; });
    pacer.beforeLoad(QStringLiteral("a"), [&] { ++loads; });
    EXPECT_EQ(loads, 2);
}

// With a delay, one host's loads go one at a time, each starting no sooner
// than the delay after the previous one finished; another host's loads do not
// wait for it.
TEST(HostPacer, DelaySpacesOneHostsLoads)
{
    const int delay = 150;
    HostPacer pacer(4, delay);
    const QString a = QStringLiteral("a"), b = QStringLiteral("b");
    QStringList order;
    QElapsedTimer sinceDone;

    pacer.beforeLoad(a, [&] { order << QStringLiteral("a1"); });
    pacer.beforeLoad(a, [&] { order << QStringLiteral("a2"); });
    pacer.beforeLoad(b, [&] { order << QStringLiteral("b1"); });
    EXPECT_EQ(order, (QStringList{QStringLiteral("a1"), QStringLiteral("b1")}));

    // a2 waits for a1 to finish, however long that takes.
    waitFor([] { return false; }, 3 * delay);
    EXPECT_EQ(order.size(), 2);

    pacer.loadDone(a);
    sinceDone.start();
    pacer.loadDone(a); // a second end of the same load changes nothing
    ASSERT_TRUE(waitFor([&] { return order.size() == 3; }));
    EXPECT_EQ(order.last(), QStringLiteral("a2"));
    EXPECT_GE(sinceDone.elapsed(), delay);
}

// A run whose page goes to another host (a redirect) follows it at once only
// when that host may take a load at once; otherwise its page waits.
TEST(HostPacer, ALoadNowOnlyWhenTheHostMayTakeOne)
{
    const QString a = QStringLiteral("a"), b = QStringLiteral("b");
    HostPacer noDelay(1, 0);
    EXPECT_TRUE(noDelay.loadNow(a));
    EXPECT_TRUE(noDelay.loadNow(a)) << "without a delay, loads are not spaced";

    HostPacer pacer(1, 60'000);
    EXPECT_TRUE(pacer.loadNow(a));
    EXPECT_FALSE(pacer.loadNow(a)) << "a load under way";
    int granted = 0;
    pacer.beforeLoad(a, [&] { ++granted; });
    EXPECT_EQ(granted, 0) << "a load taken now is a load like any other: the next one waits for it";
    EXPECT_TRUE(pacer.loadNow(b)) << "another host";
    pacer.loadDone(a);
    EXPECT_FALSE(pacer.loadNow(a)) << "resting, with a load waiting";
    EXPECT_EQ(granted, 0);

    HostPacer resting(1, 60'000);
    resting.beforeLoad(a, [] {});
    resting.loadDone(a);
    EXPECT_FALSE(resting.loadNow(a)) << "resting";
}

} // namespace
} // namespace harvexa
