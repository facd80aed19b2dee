#include "browser/enginesetup.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QtGlobal>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace harvexa {

namespace {

void addChromiumFlag(const QByteArray &flag)
{
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (flags.split(' ').contains(flag))
        return;
    if (!flags.isEmpty())
        flags += ' ';
    flags += flag;
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

bool engineLogWanted()
{
    const QByteArray value = qgetenv("HARVEXA_ENGINE_LOG");
    return !value.isEmpty() && value != "0";
}

} // namespace

void PrepareEngineProcess(bool disableGpu)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // A page without a shown view (batch runs, a hidden tab) would otherwise
    // have its timers held back to one wake-up a second, so a navigation that
    // a click schedules with a short timer would start up to a second late.
    addChromiumFlag("--disable-background-timer-throttling");
    addChromiumFlag("--disable-renderer-backgrounding");
#ifdef Q_OS_UNIX
    if (geteuid() == 0)
        addChromiumFlag("--no-sandbox");
#endif
    if (disableGpu)
        addChromiumFlag("--disable-gpu");
    if (!engineLogWanted()) {
        // Chromium's processes write their own log lines to the program's
        // stderr ("[1234:1250:ERROR:ssl_client_socket_impl.cc(999)] handshake
        // failed ..."); the child processes take the level from the browser
        // process. A log level the user gave stays.
        if (!qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").contains("--log-level"))
            addChromiumFlag("--log-level=3");
        // Qt hands the pages' console messages to the "js" category.
        QLoggingCategory::setFilterRules(QStringLiteral("js=false"));
    }
}

void ShareRendererProcesses(int pagesAtOnce)
{
    addChromiumFlag("--disable-site-isolation-trials");
    addChromiumFlag("--renderer-process-limit=" + QByteArray::number(std::max(1, (pagesAtOnce + 3) / 4)));
}

} // namespace harvexa
