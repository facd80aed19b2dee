#pragma once
// Which engine reads a headless command's pages, and the one place the
// factory of those engines is made.
//
//   EngineSettings settings{.choice = EngineChoice::Auto};
//   EngineFactory engines = MakeEngineFactory(kit, settings);
//   std::unique_ptr<HtmlEngine> engine = engines();
//
// The program hands its EngineKit down from main(): the program built with
// Chromium can make the browser engine; the one without it (harvexa-http,
// which starts for --engine http) can make only the HTTP engine, and needs
// no window system and no renderer process.

#include "browser/htmlengine.h"

#include <QCoreApplication>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace harvexa {

enum class EngineChoice {
    Browser, // Chromium reads every page
    Http, // no browser: pages read from their HTML alone
    Auto, // both read page 1; the HTTP engine goes on where they agree (http/autohtmlengine.h)
};

// "browser", "http", "auto"; nullopt for any other text.
std::optional<EngineChoice> EngineChoiceFromName(const QString &name);
QString EngineChoiceName(EngineChoice choice);

struct EngineSettings
{
    EngineChoice choice = EngineChoice::Browser;
    // A page that takes longer to load fails.
    int timeoutMs = 60'000;
    // Empty: the browser's own.
    QString userAgent;
    // The browser: how many pages of different sites load at once and may
    // share renderer processes; 0: each site has its own.
    int sharedPages = 0;
    // Auto: every this many pages are read by both engines again.
    int recheckEvery = 10;
    // Auto: the template's phone reveal texts.
    QStringList revealItems;
};

struct EngineKit
{
    // The browser's engines, with the process-wide settings applied (made
    // once, before the first page); null in a program built without it.
    std::function<EngineFactory(const EngineSettings &settings)> browserEngines;
    // The application object the engines need: a GUI one for Chromium.
    std::function<std::unique_ptr<QCoreApplication>(int &argc, char **argv)> makeApplication;
};

// The kit of the program without a browser.
EngineKit HttpOnlyEngineKit();

// The engines `settings` chooses, each made the same way; throws EngineError
// when the kit has no browser and the settings need one.
EngineFactory MakeEngineFactory(const EngineKit &kit, const EngineSettings &settings);

} // namespace harvexa
