/*
 * Helper methods of the fixture. page() wraps a body in a full UTF-8 document, and writePage()
 * stores markup in the test's temporary folder and returns its file URL. load() navigates and
 * records a failure unless the engine reports ready within LoadTimeoutMs; loadBody() chains all
 * three under a fresh file name. onBothEngines() runs one test body on the browser engine first
 * and then on a local HTTP engine, collecting each engine's loadFailed reasons separately.
 */
#include "enginefixture.h"

#include "http/httphtmlengine.h"

#include <QFile>

namespace harvexa::test {

QUrl EngineTest::writePage(const QString &name, const QString &html)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    // A failed open or write is recorded as a test failure, but the file URL is still returned.
    if (!file.open(QIODevice::WriteOnly) || file.write(html.toUtf8()) < 0)
        ADD_FAILURE() << "cannot write " << path.toStdString();
    return QUrl::fromLocalFile(path);
}

QString EngineTest::page(const QString &body, const QString &head)
{
    return QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\">%1</head><body>%2</body></html>")
        .arg(head, body);
}

void EngineTest::load(const QUrl &url)
{
    m_engine.navigate(url);
    ASSERT_TRUE(WaitForReady(m_engine, LoadTimeoutMs)) << url.toString().toStdString();
}

void EngineTest::loadBody(const QString &body, const QString &head)
{
    // The counter is shared by every test in the process, so each call writes a file name not used
    // before in the run: page1.html, page2.html and so on.
    static int counter = 0;
    load(writePage(QStringLiteral("page%1.html").arg(++counter), page(body, head)));
}

void EngineTest::onBothEngines(const std::function<void(HtmlEngine &, bool, QStringList &)> &test)
{
    HttpHtmlEngine http;
    for (HtmlEngine *engine : std::initializer_list<HtmlEngine *>{&m_engine, &http}) {
        SCOPED_TRACE(engine == &http ? "HTTP engine" : "browser engine");
        QStringList reported;
        // The connection is bound to this engine and removed after its run, so one engine's
        // reasons never reach the other engine's list.
        const QMetaObject::Connection watch = QObject::connect(
            engine, &HtmlEngine::loadFailed, engine, [&reported](const QString &reason) { reported.append(reason); });
        test(*engine, engine == &m_engine, reported);
        QObject::disconnect(watch);
    }
}

} // namespace harvexa::test
