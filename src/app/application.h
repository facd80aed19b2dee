#pragma once
// The desktop program: prepares the browser's process settings, creates the
// application and the main window, opens the template named on the command
// line and runs the event loop until the window is closed.

#include <QString>

namespace harvexa {

// The folder of the running executable, ending in "/".
QString ProgramFolderOf(const QString &applicationDirPath);

// Runs the window; returns the process exit status.
int RunApplication(int argc, char *argv[]);

} // namespace harvexa
