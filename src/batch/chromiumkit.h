#pragma once
// The EngineKit of the program built with Chromium (http/engines.h): the
// browser engine for the headless commands, with the process-wide settings
// a command asks for.

#include "http/engines.h"

namespace harvexa {

EngineKit ChromiumEngineKit();

} // namespace harvexa
