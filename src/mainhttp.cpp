// harvexa-http: the headless commands with the HTTP engine only, no browser,
// no window system. The harvexa launcher starts it for --engine http.

#include "batch/batch.h"

#include <cstdio>

int main(int argc, char *argv[])
{
    if (const auto status = harvexa::RunHeadlessCommand(argc, argv, harvexa::HttpOnlyEngineKit()))
        return *status;
    std::fputs("harvexa-http runs the headless commands only; the window starts with harvexa.\n", stderr);
    return 2;
}
