// How the page-text script scales with a page's shape. Every element's
// innerText covers all of its descendants, so on a deeply nested page a read
// that asks the engine element by element costs size times depth; these pages
// are built to show it. Each page is written to a file and loaded, then its
// page text is read twice: the first read also pays for the styles and layout
// the engine had left for later, the second is the script alone.
//
//     deeppages [ELEMENTS]        (default 100000)
//
// Prints, per page, its element count and depth as parsed (Chromium's parser
// nests at most 512 levels and hangs deeper elements side by side at the
// last one), the characters of page text and the time of both reads.

#include "browser/enginesetup.h"
#include "browser/scripts.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QUrl>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

struct Shape
{
    QString name;
    QString body;
};

QString nested(const QString &open, const QString &close, int levels, const QString &inner)
{
    QString s;
    s.reserve((open.size() + close.size()) * levels + inner.size());
    for (int i = 0; i < levels; ++i)
        s += open;
    s += inner;
    for (int i = 0; i < levels; ++i)
        s += close;
    return s;
}

QList<Shape> shapes(int n)
{
    QString rows;
    for (int i = 0; i < (n - 400) / 4; ++i)
        rows += u"<tr><td>name %1</td><td>street %1</td><td>phone %1</td></tr>"_s.arg(i);
    // Layout recurses per level: much deeper than this, the page's process
    // runs out of stack before the page is read.
    const int scriptDepth = std::min(n, 2000);
    return {
        {u"nested div"_s, nested(u"<div>"_s, u"</div>"_s, n, u"Jane Roe"_s)},
        {u"nested span"_s, nested(u"<span>"_s, u"</span>"_s, n, u"Jane Roe"_s)},
        {u"nested div, text at each level"_s, nested(u"<div>x"_s, u"</div>"_s, n, u"Jane Roe"_s)},
        {u"nested span, text at each level"_s, nested(u"<span>x"_s, u"</span>"_s, n, u"Jane Roe"_s)},
        {u"nested div, indented"_s, nested(u"<div>\n  "_s, u"\n</div>"_s, n, u"Jane Roe"_s)},
        {u"nested b and i"_s, nested(u"<b><i>"_s, u"</i></b>"_s, n / 2, u"Jane Roe"_s)},
        // Layout tables nested as old directory sites do, around the results.
        {u"table of rows in 100 nested tables"_s,
         nested(u"<table><tr><td>"_s, u"</td></tr></table>"_s, 100, u"<table>"_s + rows + u"</table>"_s)},
        // Each level's text is short and has text beside its child: the
        // engine is asked at every level, each time over the whole page.
        {u"200 levels with text over empty divs"_s,
         nested(u"<div>x"_s, u"</div>"_s, 200, u"<div>"_s + u"<div></div>"_s.repeated(n - 400) + u"Jane Roe</div>"_s)},
        {u"nested div, not displayed"_s,
         u"<div style=\"display:none\">"_s + nested(u"<div>"_s, u"</div>"_s, n, u"Jane Roe"_s) + u"</div>"_s},
        {u"div chain %1 deep built by a script"_s.arg(scriptDepth),
         u"<script>let el = document.body;"
         " for (let i = 0; i < %1; ++i) el = el.appendChild(document.createElement('div'));"
         " el.textContent = 'Jane Roe';</script>"_s.arg(scriptDepth)},
        {u"hidden chain %1 deep, by a script"_s.arg(n / 2),
         u"<div id=top style=\"display:none\"></div><script>let el = document.getElementById('top');"
         " for (let i = 0; i < %1; ++i) el = el.appendChild(document.createElement('div'));"
         " el.textContent = 'Jane Roe';</script>"_s.arg(n / 2)},
        {u"table of 4-element rows (flat)"_s, u"<table>"_s + rows + u"</table>"_s},
    };
}

// Counts the body's elements and finds the deepest; run apart from the clocked reads.
const QString MeasureShape
    = u"(function () {"
      "  let deepest = 0, count = 0;"
      "  const stack = [[document.body, 0]];"
      "  while (stack.length) {"
      "    const [el, depth] = stack.pop();"
      "    count++;"
      "    deepest = Math.max(deepest, depth);"
      "    for (let c = el.firstElementChild; c; c = c.nextElementSibling) stack.push([c, depth + 1]);"
      "  }"
      "  return [count - 1, deepest];"
      "})()"_s;

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    harvexa::PrepareEngineProcess(true);
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    bool ok = true;
    const int n = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt(&ok) : 100000;
    if (argc > 2 || !ok || n <= 0) {
        err << "usage: deeppages [ELEMENTS]" << Qt::endl;
        return 2;
    }

    QTemporaryDir dir;
    QWebEnginePage page;
    const QList<Shape> pages = shapes(n);
    int status = 0;
    int current = -1;
    QElapsedTimer clock;
    qint64 loadMs = 0;

    const auto fail = [&](const QString &why) {
        err << pages[current].name << ": " << why << Qt::endl;
        status = 1;
        app.quit();
    };
    std::function<void()> next = [&] {
        if (++current >= pages.size()) {
            app.quit();
            return;
        }
        const QString path = dir.filePath(u"page%1.html"_s.arg(current));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)
            || file.write((u"<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>"_s + pages[current].body
                           + u"</body></html>"_s)
                              .toUtf8())
                   < 0) {
            fail(u"cannot write "_s + path);
            return;
        }
        file.close();
        clock.start();
        page.load(QUrl::fromLocalFile(path));
    };

    out << u"page"_s.leftJustified(40) << u"elements"_s.rightJustified(9) << u"depth"_s.rightJustified(7)
        << u"characters"_s.rightJustified(12) << u"load ms"_s.rightJustified(9) << u"1st read"_s.rightJustified(10)
        << u"2nd read"_s.rightJustified(10) << Qt::endl;
    QObject::connect(&page, &QWebEnginePage::loadFinished, &app, [&](bool loaded) {
        if (!loaded) {
            fail(u"did not load"_s);
            return;
        }
        loadMs = clock.elapsed();
        page.runJavaScript(MeasureShape, QWebEngineScript::ApplicationWorld, [&](const QVariant &shape) {
            const QVariantList counts = shape.toList();
            clock.start();
            page.runJavaScript(harvexa::scripts::pageText(), QWebEngineScript::ApplicationWorld,
                               [&, counts](const QVariant &) {
                const qint64 firstMs = clock.elapsed();
                clock.start();
                page.runJavaScript(harvexa::scripts::pageText(), QWebEngineScript::ApplicationWorld,
                                   [&, counts, firstMs](const QVariant &v) {
                    const qint64 secondMs = clock.elapsed();
                    const QVariantMap answer = v.toMap();
                    if (!answer.contains(u"ok"_s)) {
                        fail(answer.value(u"error"_s).toString());
                        return;
                    }
                    out << pages[current].name.leftJustified(40)
                        << QString::number(counts.value(0).toInt()).rightJustified(9)
                        << QString::number(counts.value(1).toInt()).rightJustified(7)
                        << QString::number(answer.value(u"ok"_s).toString().size()).rightJustified(12)
                        << QString::number(loadMs).rightJustified(9) << QString::number(firstMs).rightJustified(10)
                        << QString::number(secondMs).rightJustified(10) << Qt::endl;
                    QTimer::singleShot(0, &app, next);
                });
            });
        });
    });
    next();
    app.exec();
    return status;
}
