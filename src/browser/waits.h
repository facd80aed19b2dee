#pragma once
// Waiting without spinning: both waits run a nested Qt event loop, so the
// engine's events and the user's commands are handled while they last, and the
// processor idles in between.

#include <QString>

#include <stdexcept>

class QEventLoop;
class QUrl;

namespace harvexa {

class HtmlEngine;

// Thrown by a wait once the application is quitting: nested event loops then
// return at once, so a loop that waits again would spin. The work that was
// waiting unwinds instead.
class WaitInterrupted : public std::runtime_error
{
public:
    WaitInterrupted() : std::runtime_error("The program is closing.") {}
};

// Runs `loop`; throws WaitInterrupted when the application is quitting.
void ExecWait(QEventLoop &loop);

// Returns after `ms` milliseconds, having processed events meanwhile (early,
// or with WaitInterrupted, when the application quits).
void PauseMs(int ms);

// Returns true once the engine reports Complete (at once when it already
// does), false when `timeoutMs` passes first (0: no limit) or the engine is
// destroyed during the wait.
bool WaitForReady(HtmlEngine &engine, int timeoutMs = 0);

// What a wait for `page` that ran out after `timeoutMs` says:
// "The page ... did not finish loading within 60 seconds."
QString PageTimeoutMessage(const QUrl &page, int timeoutMs);
// A wait's length as a message says it: "1 second", "0.2 seconds", "60 seconds".
QString WaitLengthText(int timeoutMs);

} // namespace harvexa
