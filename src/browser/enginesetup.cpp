#include "browser/enginesetup.h"

#include <QCoreApplication>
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
}

void ShareRendererProcesses(int pagesAtOnce)
{
    addChromiumFlag("--disable-site-isolation-trials");
    addChromiumFlag("--renderer-process-limit=" + QByteArray::number(std::max(1, (pagesAtOnce + 3) / 4)));
}

} // namespace harvexa
