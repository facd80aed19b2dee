#pragma once
// Waiting without spinning: both waits run a nested Qt event loop, so the
// engine's events and the user's commands are handled while they last, and the
// processor idles in between.

namespace harvexa {

class HtmlEngine;

// Returns after `ms` milliseconds, having processed events meanwhile.
void PauseMs(int ms);

// Returns true once the engine reports Complete (at once when it already
// does), false when `timeoutMs` passes first (0: no limit) or the engine is
// destroyed during the wait.
bool WaitForReady(HtmlEngine &engine, int timeoutMs = 0);

} // namespace harvexa
