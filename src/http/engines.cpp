/*
 * Maps engine names to EngineChoice and back, and builds the EngineFactory for a choice. Http
 * makes bare HTTP engines that warn on ineligible pages; Browser returns the kit's browser factory
 * as it is; Auto pairs a browser engine with a new HTTP engine in an AutoHtmlEngine on each call.
 * The browser factory is made once, when MakeEngineFactory runs, and every Auto engine draws from
 * it.
 */
#include "http/engines.h"

#include "http/autohtmlengine.h"
#include "http/httphtmlengine.h"

namespace harvexa {

using namespace Qt::StringLiterals;

std::optional<EngineChoice> EngineChoiceFromName(const QString &name)
{
    if (name == u"browser")
        return EngineChoice::Browser;
    if (name == u"http")
        return EngineChoice::Http;
    if (name == u"auto")
        return EngineChoice::Auto;
    // The comparison is exact, so "HTTP" or " auto" gives nullopt.
    return std::nullopt;
}

QString EngineChoiceName(EngineChoice choice)
{
    switch (choice) {
    case EngineChoice::Browser:
        return u"browser"_s;
    case EngineChoice::Http:
        return u"http"_s;
    case EngineChoice::Auto:
        return u"auto"_s;
    }
    // Reached only for a value outside the enumerators; it gives an empty string.
    return {};
}

EngineKit HttpOnlyEngineKit()
{
    EngineKit kit;
    // A plain QCoreApplication with no GUI. browserEngines stays empty, so MakeEngineFactory
    // throws for any choice but Http.
    kit.makeApplication = [](int &argc, char **argv) { return std::make_unique<QCoreApplication>(argc, argv); };
    return kit;
}

namespace {

std::unique_ptr<HttpHtmlEngine> makeHttp(const EngineSettings &settings)
{
    auto http = std::make_unique<HttpHtmlEngine>();
    // An empty user agent leaves the HTTP engine's own.
    if (!settings.userAgent.isEmpty())
        http->setUserAgent(settings.userAgent);
    http->setLoadTimeout(settings.timeoutMs);
    return http;
}

} // namespace

EngineFactory MakeEngineFactory(const EngineKit &kit, const EngineSettings &settings)
{
    // Http is handled before the kit is checked, so it works in a program without a browser.
    if (settings.choice == EngineChoice::Http) {
        return [settings] {
            auto http = makeHttp(settings);
            // The user chose it: every page that may read otherwise is named.
            http->setWarnIneligible(true);
            return std::unique_ptr<HtmlEngine>(std::move(http));
        };
    }
    if (!kit.browserEngines)
        throw EngineError(u"This program has no browser engine; only --engine http works here."_s);
    EngineFactory browser = kit.browserEngines(settings);
    if (settings.choice == EngineChoice::Browser)
        return browser;
    // Settings are captured by value; each call makes a fresh pair of engines, and the HTTP one
    // does not get the ineligibility warnings.
    return [browser = std::move(browser), settings]() -> std::unique_ptr<HtmlEngine> {
        return std::make_unique<AutoHtmlEngine>(browser(), makeHttp(settings), settings.recheckEvery,
                                                settings.revealItems);
    };
}

} // namespace harvexa
