// The main() of every test program that drives the real engine: Qt WebEngine
// runs on a QApplication's event loop and reads Chromium's process settings
// before that exists.

#include "browser/enginesetup.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Test discovery runs the binary without the test environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    harvexa::PrepareEngineProcess(true);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
