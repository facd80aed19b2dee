// The capture-run tests drive the real engine: Qt WebEngine needs a
// QGuiApplication's event loop, and Chromium's process settings before it exists.

#include "browser/enginesetup.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Test discovery runs the binary without the test environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    harvexa::PrepareEngineProcess(true);
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
