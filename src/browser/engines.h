#pragma once
// Which engine reads a headless command's pages, and the one function that
// makes the engine for a start address.
//
//   EngineSettings settings{.choice = EngineChoice::Auto};
//   std::unique_ptr<HtmlEngine> engine = MakeEngine(kit, settings);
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
    Browser,   // Chromium reads every page
    Http,      // no browser: pages read from their HTML alone
    Auto,      // both read page 1; the HTTP engine goes on where they agree (browser/autohtmlengine.h)
};

// "browser", "http", "auto"; nullopt for any other text.
std::optional<EngineChoice> EngineChoiceFromName(const QString &name);
QString EngineChoiceName(EngineChoice choice);

struct EngineSettings
{
    EngineChoice choice = EngineChoice::Browser;
    // A page, or a script call, that takes longer fails.
    int timeoutMs = 60'000;
    // Empty: the browser's own.
    QString userAgent;
    // Auto: every this many pages are read by both engines again.
    int recheckEvery = 10;
    // Auto: the template's phone reveal texts.
    QStringList revealItems;
};

struct EngineKit
{
    // Null in a program built without the browser.
    std::function<std::unique_ptr<HtmlEngine>(const EngineSettings &settings)> makeBrowser;
    // The application object the engines need: a GUI one for Chromium.
    std::function<std::unique_ptr<QCoreApplication>(int &argc, char **argv)> makeApplication;
    // Names the browser with `userAgent` from now on; null without a browser.
    std::function<void(const QString &userAgent)> setBrowserUserAgent;
};

// The kit of the program without a browser.
EngineKit HttpOnlyEngineKit();

// The engine for one start address; throws EngineError when the kit has no
// browser and the settings need one.
std::unique_ptr<HtmlEngine> MakeEngine(const EngineKit &kit, const EngineSettings &settings);

} // namespace harvexa
