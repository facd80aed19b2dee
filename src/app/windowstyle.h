#pragma once
// The main window's look: one style sheet for the tabs, the tool strips'
// buttons, the address bar and the status bar. It is set once on the window,
// so every tab and dialog inside inherits it.

#include <QString>

namespace harvexa {

QString WindowStyleSheet();

} // namespace harvexa
