#pragma once
// The EngineKit of the program built with Chromium (browser/engines.h).

#include "browser/engines.h"

namespace harvexa {

EngineKit BrowserEngineKit();

} // namespace harvexa
