// The main() of test programs that need an event loop but no engine: the
// capture run's timers and queued answers run on a QCoreApplication.

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
