/*
 * Builds the EngineKit for the Chromium build: a browser factory that first applies a command's
 * process-wide settings and then makes fresh WebEngineHtmlEngine objects, and an application
 * maker.
 */
#include "batch/chromiumkit.h"

#include "browser/enginesetup.h"
#include "browser/webenginehtmlengine.h"

#include <QGuiApplication>
#include <QWebEngineProfile>

namespace harvexa {

EngineKit ChromiumEngineKit()
{
    EngineKit kit;
    kit.browserEngines = [](const EngineSettings &settings) -> EngineFactory {
        if (settings.sharedPages > 0)
            ShareRendererProcesses(settings.sharedPages);
        // An empty user agent and a zero sharedPages leave the defaults untouched.
        if (!settings.userAgent.isEmpty())
            QWebEngineProfile::defaultProfile()->setHttpUserAgent(settings.userAgent);
        return [] { return std::make_unique<WebEngineHtmlEngine>(); };
    };
    kit.makeApplication = [](int &argc, char **argv) -> std::unique_ptr<QCoreApplication> {
        PrepareEngineProcess(true);
        return std::make_unique<QGuiApplication>(argc, argv);
    };
    return kit;
}

} // namespace harvexa
