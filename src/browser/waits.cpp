#include "browser/waits.h"

#include "browser/htmlengine.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QUrl>

namespace harvexa {

void ExecWait(QEventLoop &loop)
{
    // Once QCoreApplication::exit() has been called, every further exec()
    // returns -1 without processing anything.
    if (loop.exec() == -1)
        throw WaitInterrupted();
}

void PauseMs(int ms)
{
    if (ms <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    ExecWait(loop);
}

bool WaitForReady(HtmlEngine &engine, int timeoutMs)
{
    if (engine.readyState() == HtmlEngine::Complete)
        return true;

    QPointer<HtmlEngine> guard(&engine);
    QEventLoop loop;
    QObject::connect(&engine, &HtmlEngine::readyStateChanged, &loop, [&loop](int state) {
        if (state == HtmlEngine::Complete)
            loop.quit();
    });
    QObject::connect(&engine, &QObject::destroyed, &loop, &QEventLoop::quit);
    bool timedOut = false;
    QTimer timeout;
    if (timeoutMs > 0) {
        timeout.setSingleShot(true);
        QObject::connect(&timeout, &QTimer::timeout, &loop, [&] {
            timedOut = true;
            loop.quit();
        });
        timeout.start(timeoutMs);
    }
    // A handler run inside the loop may start another navigation right after
    // the state reached Complete; only a state that is still Complete counts.
    while (guard && guard->readyState() != HtmlEngine::Complete && !timedOut)
        ExecWait(loop);
    return guard && guard->readyState() == HtmlEngine::Complete;
}

QString PageTimeoutMessage(const QUrl &page, int timeoutMs)
{
    return QStringLiteral("The page %1 did not finish loading within %2.")
        .arg(page.toDisplayString(QUrl::PreferLocalFile), WaitLengthText(timeoutMs));
}

QString WaitLengthText(int timeoutMs)
{
    return timeoutMs == 1000 ? QStringLiteral("1 second")
                             : QStringLiteral("%1 seconds").arg(QString::number(timeoutMs / 1000.0));
}

} // namespace harvexa
