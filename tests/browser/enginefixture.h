#pragma once
// A fresh engine on a page of its own for each test, with helpers that write
// pages to a temporary folder and load them.

#include "browser/waits.h"
#include "browser/webenginehtmlengine.h"

#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

namespace harvexa::test {

class EngineTest : public ::testing::Test
{
protected:
    // Generous: a loaded machine may take seconds to start Chromium.
    static constexpr int LoadTimeoutMs = 20000;

    // Writes `html` to `name` in the temporary folder; returns its file address.
    QUrl writePage(const QString &name, const QString &html);
    // A page made of `body` with a UTF-8 charset and optional head markup.
    static QString page(const QString &body, const QString &head = QString());
    // Navigates and waits until the engine reports the page complete.
    void load(const QUrl &url);
    void loadBody(const QString &body, const QString &head = QString());
    // Runs `test` on the browser engine, then on an engine without a browser,
    // each with the load failures it reports collected in `reported`.
    void onBothEngines(const std::function<void(HtmlEngine &engine, bool browser, QStringList &reported)> &test);

    QTemporaryDir m_dir;
    WebEngineHtmlEngine m_engine;
};

} // namespace harvexa::test
