/*
 * Writes the commands' lines to stderr and turns SIGINT, SIGTERM and SIGHUP into a callback on the
 * event loop. The handler only writes the signal number to a non-blocking pipe, and a
 * QSocketNotifier on the pipe's read end drains it.
 */
#include "batch/console.h"

#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace harvexa {

namespace {

int s_pipe[2] = {-1, -1};

QTextStream &err()
{
    static QTextStream stream(stderr);
    return stream;
}

} // namespace

void say(const QString &line)
{
    err() << line << Qt::endl;
}

QString describe(const QUrl &url)
{
    return url.toDisplayString(QUrl::PreferLocalFile);
}

SignalWatch::SignalWatch()
{
    // Without the pipe no handler is installed, so these signals keep their default action and end
    // the process.
    if (s_pipe[0] < 0 && ::pipe2(s_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(s_pipe[0], QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] {
        unsigned char number = 0;
        // The read end is drained until it is empty, so one activation handles several signals.
        // Only the first number is kept, and the callback runs on each activation after it.
        while (::read(s_pipe[0], &number, 1) == 1) {
            if (m_signal == 0)
                m_signal = number;
        }
        if (m_signal != 0 && m_onSignal)
            m_onSignal();
    });
    struct sigaction action
    {};
    action.sa_handler = [](int number) {
        const unsigned char byte = static_cast<unsigned char>(number);
        [[maybe_unused]] const auto written = ::write(s_pipe[1], &byte, 1);
    };
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(number, &action, nullptr);
}

SignalWatch::~SignalWatch()
{
    for (int number : {SIGINT, SIGTERM, SIGHUP})
        ::signal(number, SIG_DFL);
}

QString SignalWatch::name(int number)
{
    switch (number) {
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    }
    return QStringLiteral("signal %1").arg(number);
}

} // namespace harvexa
