#include "browser/htmlengine.h"

#include "browser/address.h"
#include "browser/waits.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <optional>

namespace harvexa {

namespace {

// How long a waiting call waits past the answer timeout: a click answers
// once the navigation it starts has been reported, a short grace period after
// its script (WebEngineHtmlEngine::clickGracePeriod), and an engine that
// enforces the timeout itself answers first, with its own message. As much
// again as the timeout, at most a second.
int answerAllowanceMs(int timeoutMs)
{
    return std::min(timeoutMs, 1000);
}

// Runs the event loop until an asynchronous call answers, or throws once the
// engine's answer timeout has passed without one. The answer may come after
// the wait is gone (the engine destroyed, the time up, the program quitting),
// so it lands in shared state rather than on the stack.
template <typename T>
T await(HtmlEngine &engine, const char *operation, const std::function<void(HtmlEngine::Reply<T>)> &start)
{
    struct Answer
    {
        std::optional<T> value;
        QString error;
        bool arrived = false;
        QPointer<QEventLoop> loop;
    };
    auto answer = std::make_shared<Answer>();
    const int limitMs = engine.answerTimeout();
    start([answer](T value, const QString &error) {
        answer->arrived = true;
        answer->error = error;
        if (error.isEmpty())
            answer->value = std::move(value);
        if (answer->loop)
            answer->loop->quit();
    });
    if (!answer->arrived) {
        QEventLoop loop;
        answer->loop = &loop;
        QObject::connect(&engine, &QObject::destroyed, &loop, &QEventLoop::quit);
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        if (limitMs > 0)
            limit.start(limitMs + answerAllowanceMs(limitMs));
        QPointer<HtmlEngine> guard(&engine);
        ExecWait(loop);
        if (!guard && !answer->arrived)
            throw EngineError(QStringLiteral("The browser is gone."));
        if (!answer->arrived)
            throw EngineError(QStringLiteral("Cannot %1: the browser did not answer within %2 seconds.")
                                  .arg(QLatin1String(operation), QString::number(limitMs / 1000.0)));
    }
    if (!answer->error.isEmpty())
        throw EngineError(answer->error);
    return std::move(*answer->value);
}

void awaitDone(HtmlEngine &engine, const char *operation, const std::function<void(HtmlEngine::Done)> &start)
{
    await<bool>(engine, operation, [&start](HtmlEngine::Reply<bool> reply) {
        start([reply](const QString &error) { reply(error.isEmpty(), error); });
    });
}

} // namespace

HtmlEngine::~HtmlEngine() = default;

QString HtmlEngine::refusedLoadReason(const QUrl &url) const
{
    if (m_localFileFolder.isEmpty() || !url.isLocalFile() || IsFileInFolder(url, m_localFileFolder))
        return {};
    return RefusedRunFileReason(m_localFileFolder);
}

void HtmlEngine::readPageText(Reply<QString> done)
{
    readPage([done = std::move(done)](PageRead read, const QString &error) { done(std::move(read.text), error); });
}

QString HtmlEngine::pageText()
{
    return await<QString>(*this, "read the page text", [this](Reply<QString> done) { readPageText(std::move(done)); });
}

PageRead HtmlEngine::pageRead()
{
    return await<PageRead>(*this, "read the page text", [this](Reply<PageRead> done) { readPage(std::move(done)); });
}

std::vector<ElementInfo> HtmlEngine::elements(const QStringList &tagNames)
{
    return await<std::vector<ElementInfo>>(*this, "read the page's elements",
                                           [&](Reply<std::vector<ElementInfo>> done) {
        readElements(tagNames, std::move(done));
    });
}

std::vector<ElementInfo> HtmlEngine::links()
{
    return await<std::vector<ElementInfo>>(
        *this, "read the page's links", [this](Reply<std::vector<ElementInfo>> done) { readLinks(std::move(done)); });
}

QString HtmlEngine::linkText(int index)
{
    return await<QString>(*this, "read a link's text",
                          [&](Reply<QString> done) { readLinkText(index, std::move(done)); });
}

void HtmlEngine::clickElement(int index)
{
    awaitDone(*this, "click the element", [&](Done done) { startClickElement(index, std::move(done)); });
}

void HtmlEngine::clickLink(int index)
{
    awaitDone(*this, "click the link", [&](Done done) { startClickLink(index, std::move(done)); });
}

} // namespace harvexa
