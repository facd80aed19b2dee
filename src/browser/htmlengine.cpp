#include "browser/htmlengine.h"

#include "browser/address.h"
#include "browser/waits.h"

#include <QEventLoop>
#include <QPointer>

#include <memory>
#include <optional>

namespace harvexa {

namespace {

// Runs the event loop until an asynchronous call answers. The answer may come
// after the wait is gone (the engine destroyed, the program quitting), so it
// lands in shared state rather than on the stack.
template <typename T>
T await(HtmlEngine &engine, const std::function<void(HtmlEngine::Reply<T>)> &start)
{
    struct Answer
    {
        std::optional<T> value;
        QString error;
        bool arrived = false;
        QPointer<QEventLoop> loop;
    };
    auto answer = std::make_shared<Answer>();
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
        QPointer<HtmlEngine> guard(&engine);
        ExecWait(loop);
        if (!guard && !answer->arrived)
            throw EngineError(QStringLiteral("The browser is gone."));
    }
    if (!answer->error.isEmpty())
        throw EngineError(answer->error);
    return std::move(*answer->value);
}

void awaitDone(HtmlEngine &engine, const std::function<void(HtmlEngine::Done)> &start)
{
    await<bool>(engine, [&start](HtmlEngine::Reply<bool> reply) {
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
    return await<QString>(*this, [this](Reply<QString> done) { readPageText(std::move(done)); });
}

PageRead HtmlEngine::pageRead()
{
    return await<PageRead>(*this, [this](Reply<PageRead> done) { readPage(std::move(done)); });
}

std::vector<ElementInfo> HtmlEngine::elements(const QStringList &tagNames)
{
    return await<std::vector<ElementInfo>>(
        *this, [&](Reply<std::vector<ElementInfo>> done) { readElements(tagNames, std::move(done)); });
}

std::vector<ElementInfo> HtmlEngine::links()
{
    return await<std::vector<ElementInfo>>(*this,
                                           [this](Reply<std::vector<ElementInfo>> done) { readLinks(std::move(done)); });
}

QString HtmlEngine::linkText(int index)
{
    return await<QString>(*this, [&](Reply<QString> done) { readLinkText(index, std::move(done)); });
}

void HtmlEngine::clickElement(int index)
{
    awaitDone(*this, [&](Done done) { startClickElement(index, std::move(done)); });
}

void HtmlEngine::clickLink(int index)
{
    awaitDone(*this, [&](Done done) { startClickLink(index, std::move(done)); });
}

} // namespace harvexa
