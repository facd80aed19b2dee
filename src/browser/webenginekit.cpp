/*
 * Supplies the Chromium build's EngineKit: a browser factory that makes a WebEngineHtmlEngine on a
 * page of its own, a factory for a QGuiApplication, and a setter for the default profile's user
 * agent.
 */
#include "browser/webenginekit.h"

#include "browser/webenginehtmlengine.h"

#include <QGuiApplication>
#include <QWebEngineProfile>

namespace harvexa {

EngineKit BrowserEngineKit()
{
    EngineKit kit;
    kit.makeBrowser = [](const EngineSettings &settings) -> std::unique_ptr<HtmlEngine> {
        auto engine = std::make_unique<WebEngineHtmlEngine>();
        // A page script that never returns is a page that never finishes.
        if (settings.timeoutMs > 0)
            engine->setScriptTimeout(settings.timeoutMs);
        return engine;
    };
    kit.makeApplication = [](int &argc, char **argv) -> std::unique_ptr<QCoreApplication> {
        return std::make_unique<QGuiApplication>(argc, argv);
    };
    kit.setBrowserUserAgent = [](const QString &userAgent) {
        // Set on the default profile, it reaches pages made without a profile of their own.
        QWebEngineProfile::defaultProfile()->setHttpUserAgent(userAgent);
    };
    return kit;
}

} // namespace harvexa
