#pragma once
// Process-wide settings Chromium reads once, when the first QApplication (or
// QGuiApplication) is created. Call PrepareEngineProcess() before that.

namespace harvexa {

// Shares OpenGL contexts (Qt WebEngine asks for it) and adds Chromium flags to
// QTWEBENGINE_CHROMIUM_FLAGS: pages run their timers at full rate even when no
// view shows them; --no-sandbox when running as root, where Chromium's sandbox
// refuses to start; --disable-gpu when `disableGpu` (headless runs and tests,
// which have no GPU to use).
void PrepareEngineProcess(bool disableGpu);

} // namespace harvexa
