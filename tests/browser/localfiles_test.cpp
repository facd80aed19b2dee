// A page loaded from a local file cannot read other local files, yet it still
// runs its own scripts, and local pages still link to each other.

#include "enginefixture.h"

#include "browser/pagetext.h"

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
    load(writePage(u"reader.html"_s, page(
        u"<p id=own>not run</p><p id=request>not run</p><p id=frame>not run</p>"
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
    const QString text = GetValidHTML(m_engine);
    EXPECT_FALSE(text.contains(u"hidden-4711"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"\r\nPown: ran\r\n"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"\r\nPrequest: blocked\r\n"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"\r\nPframe: blocked\r\n"_s)) << text.toStdString();

    // Following a link from one local page to the next still works.
    const QUrl next = writePage(u"next.html"_s, page(u"<p>second page</p>"_s));
    load(writePage(u"first.html"_s, page(u"<a id=next href=\"next.html\">Next</a>"_s)));
    const auto elements = m_engine.elements();
    const auto link = std::find_if(elements.begin(), elements.end(),
                                   [](const ElementInfo &e) { return e.id == u"next"_s; });
    ASSERT_NE(link, elements.end());
    m_engine.clickElement(link->index);
    ASSERT_TRUE(WaitForReady(m_engine, LoadTimeoutMs));
    EXPECT_EQ(m_engine.url(), next);
    EXPECT_EQ(m_engine.loadError(), QString());
    EXPECT_EQ(GetValidHTML(m_engine), u"Key?\r\nP: second page\r\n"_s);
}

} // namespace harvexa::test
