#pragma once
// The headless commands: the same capture as the window's, run from scripts
// and schedulers without a display.
//
//   harvexa --batch TEMPLATE.qxt --output OUT.csv [--url URL] [--no-auto]
//           [--max-pages N] [--timeout SECONDS] [--settle MS] [--engine browser|http|auto]
//   harvexa --page-text URL --output OUT.txt
//   harvexa --propose URL --output NEW.qxt [--force]
//   harvexa --check TEMPLATE.qxt (--url URL | --page-text-file FILE) [--format text|json]
//   harvexa --help | --version
//
// Progress and errors go to stderr. Exit status: 0 success, 1 a page timed out
// or the run failed (the rows captured so far are still written) or the page
// to propose a template for repeats nothing, 2 a usage or template error.
// --check prints its report to stdout and exits 0 when a record of the page
// gives a row, 1 when none does.

#include "http/engines.h"

#include <optional>

namespace harvexa {

// Runs the headless command that argv names and returns its exit status, or
// nothing when argv names none (the window is to start). Creates the
// application object itself, with `kit`, which makes the engines.
std::optional<int> RunHeadlessCommand(int argc, char *argv[], const EngineKit &kit);

} // namespace harvexa
