#pragma once
// Process-wide settings Chromium reads once, when the first QApplication (or
// QGuiApplication) is created. Call PrepareEngineProcess() before that.

namespace harvexa {

// Shares OpenGL contexts (Qt WebEngine asks for it) and adds Chromium flags to
// QTWEBENGINE_CHROMIUM_FLAGS: pages run their timers at full rate even when no
// view shows them; --no-sandbox when running as root, where Chromium's sandbox
// refuses to start; --disable-gpu when `disableGpu` (headless runs and tests,
// which have no GPU to use). Keeps the engine's own log lines and the pages'
// console messages off stderr (only a fatal error is kept) unless the
// environment variable HARVEXA_ENGINE_LOG is set to anything but 0.
void PrepareEngineProcess(bool disableGpu);

// Lets `pagesAtOnce` pages of different sites share renderer processes, one
// per four pages, instead of Chromium's one per site. For a list of searches
// run side by side: a renderer costs some 70 MB and a quarter of a second to
// start for every new host; shared, an extra page costs some 15 MB. The price
// is isolation between the pages: a page whose script never ends holds up
// the others in its renderer until their page timeout. Call it before the
// first page or profile is made.
void ShareRendererProcesses(int pagesAtOnce);

} // namespace harvexa
