// A page loaded from a local file cannot read other local files, yet it still
// runs its own scripts, and local pages still link to each other; where a
// folder is set, no way leads a page out of it.

#include "enginefixture.h"

#include "browser/address.h"
#include "browser/pagetext.h"

#include <QDir>
#include <QFile>

#include <algorithm>

namespace harvexa::test {

using namespace Qt::StringLiterals;

TEST_F(EngineTest, LocalPagesCannotReadOtherLocalFiles)
{
    const auto writeFile = [this](const QString &name, const QByteArray &content) {
        QFile file(m_dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    };
    writeFile(u"secret.txt"_s, "hidden-4711");
    writeFile(u"own.js"_s, "document.getElementById('own').textContent = 'ran';");
    // Each way of reading writes what it got into its paragraph before the
    // page has finished loading: the request is synchronous, and the load
    // event waits for the frame.
    load(writePage(
        u"reader.html"_s,
        page(u"<p id=own>not run</p><p id=request>not run</p><p id=frame>not run</p>"
             "<script src=\"own.js\"></script>"
             "<iframe src=\"secret.txt\" onload=\"try {"
             "  document.getElementById('frame').textContent = 'read ' + this.contentDocument.body.textContent;"
             "} catch (e) { document.getElementById('frame').textContent = 'blocked'; }\"></iframe>"
             "<script>"
             "try {"
             "  const request = new XMLHttpRequest();"
             "  request.open('GET', 'secret.txt', false);"
             "  request.send();"
             "  document.getElementById('request').textContent = 'read ' + request.responseText;"
             "} catch (e) { document.getElementById('request').textContent = 'blocked'; }"
             "</script>"_s)));
    const QString text = ReadPageText(m_engine);
    EXPECT_FALSE(text.contains(u"hidden-4711"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"\r\nPown: ran\r\n"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"\r\nPrequest: blocked\r\n"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"\r\nPframe: blocked\r\n"_s)) << text.toStdString();

    // Following a link from one local page to the next still works.
    const QUrl next = writePage(u"next.html"_s, page(u"<p>second page</p>"_s));
    load(writePage(u"first.html"_s, page(u"<a id=next href=\"next.html\">Next</a>"_s)));
    const auto elements = m_engine.elements();
    const auto link
        = std::find_if(elements.begin(), elements.end(), [](const ElementInfo &e) { return e.id == u"next"_s; });
    ASSERT_NE(link, elements.end());
    m_engine.clickElement(link->index);
    ASSERT_TRUE(WaitForReady(m_engine, LoadTimeoutMs));
    EXPECT_EQ(m_engine.url(), next);
    EXPECT_EQ(m_engine.loadError(), QString());
    EXPECT_EQ(ReadPageText(m_engine), u"Key?\r\nP: second page\r\n"_s);
}

// A run's folder holds for every way a page leads out of it: a link, a page
// script (at once or later), a window a click opens. What is refused fails to
// load, is named as the address that failed, and leaves the page shown as it
// was; files in the folder and below still open.
TEST_F(EngineTest, LoadsOfLocalFilesOutsideTheFolderAreRefused)
{
    ASSERT_TRUE(QDir(m_dir.path()).mkpath(u"site/sub"_s));
    const QString folder = m_dir.filePath(u"site"_s);
    const QUrl outside = writePage(u"outside.html"_s, page(u"<p>outside</p>"_s));
    const QUrl inner = writePage(u"site/sub/inner.html"_s, page(u"<p>inner</p>"_s));
    const QUrl beside = writePage(u"site/p2.html"_s, page(u"<p>beside</p>"_s));
    const struct
    {
        const char *name;
        QString link;
        QUrl target;
        bool refused;
        bool byScript = false; // only an engine that runs scripts goes there
    } cases[] = {
        {"a link out", u"href=\"../outside.html\""_s, outside, true},
        {"a link into a sub-folder", u"href=\"sub/inner.html\""_s, inner, false},
        {"a link beside", u"href=\"p2.html\""_s, beside, false},
        {"a script", u"href=\"#\" onclick=\"location.href = '../outside.html'; return false\""_s, outside, true, true},
        {"a script a moment later",
         u"href=\"#\" onclick=\"setTimeout(function () { location.replace('../outside.html'); }, 20); return false\""_s,
         outside, true, true},
        {"a new window", u"href=\"../outside.html\" target=\"_blank\""_s, outside, true},
    };
    // The engine without a browser keeps the same rule for the links it follows.
    onBothEngines([&](HtmlEngine &engine, bool browser, QStringList &reported) {
        engine.setLocalFileFolder(folder);
        for (const auto &c : cases) {
            if (c.byScript && !browser)
                continue;
            SCOPED_TRACE(c.name);
            const QUrl start = writePage(u"site/start.html"_s, page(u"<a id=go %1>Go</a>"_s.arg(c.link)));
            engine.navigate(start);
            ASSERT_TRUE(WaitForReady(engine, LoadTimeoutMs));
            reported.clear();
            const auto elements = engine.elements();
            const auto go
                = std::find_if(elements.begin(), elements.end(), [](const ElementInfo &e) { return e.id == u"go"_s; });
            ASSERT_NE(go, elements.end());
            engine.clickElement(go->index);
            ASSERT_TRUE(WaitForReady(engine, LoadTimeoutMs));

            EXPECT_EQ(engine.lastLoadUrl(), c.target);
            if (c.refused) {
                EXPECT_EQ(engine.loadError(), RefusedRunFileReason(folder));
                EXPECT_EQ(reported, QStringList{RefusedRunFileReason(folder)});
                EXPECT_EQ(engine.url(), start);
                EXPECT_EQ(ReadPageText(engine), u"Key?\r\nAgoOH: "_s + go->outerHTML + u"\r\nAgoIT: Go\r\n"_s);
            } else {
                EXPECT_EQ(engine.loadError(), QString());
                EXPECT_EQ(engine.url(), c.target);
            }
        }
    });
    // Without a folder the engine opens any local file.
    m_engine.setLocalFileFolder(QString());
    load(outside);
    EXPECT_EQ(m_engine.loadError(), QString());
    EXPECT_EQ(ReadPageText(m_engine), u"Key?\r\nP: outside\r\n"_s);
}

} // namespace harvexa::test
