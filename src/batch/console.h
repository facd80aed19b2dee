#pragma once
// What the headless commands say, and how they hear a scheduler's signal.

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace harvexa {

constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

// One line on stderr.
void say(const QString &line);
// An address as a user reads it: a local file as its path.
QString describe(const QUrl &url);

// SIGINT, SIGTERM and SIGHUP end the run after the step in progress rather
// than the process: the rows captured so far are still written. The handler
// only writes the signal's number to a pipe the event loop watches.
class SignalWatch
{
public:
    SignalWatch();
    ~SignalWatch();
    void onSignal(std::function<void()> f) { m_onSignal = std::move(f); }
    int signal() const { return m_signal; }
    static QString name(int number);

private:
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::function<void()> m_onSignal;
    int m_signal = 0;
};

} // namespace harvexa
