#include "app/application.h"
#include "batch/batch.h"
#include "batch/chromiumkit.h"

int main(int argc, char *argv[])
{
    // Command-line dispatch: the headless commands run without a window.
    if (const auto status = harvexa::RunHeadlessCommand(argc, argv, harvexa::ChromiumEngineKit()))
        return *status;

    return harvexa::RunApplication(argc, argv);
}
