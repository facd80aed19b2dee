// The floor of the end-to-end benchmark: the least any capture on Qt WebEngine
// has to do for a directory site. One QWebEnginePage loads page 1; on every
// loadFinished it runs harvexa's page-text script once, clicks the link whose
// text is "Next" and waits for the next loadFinished; without such a link it
// stops. No extraction, no grid, no CSV: what harvexa spends beyond this loop
// is its own.
//
//     floor PAGE1 [PAUSE_MS]
//
// With PAUSE_MS, every page after the first is read only PAUSE_MS after its
// loadFinished, the event loop running meanwhile: the floor for a capture that
// must give script-driven pages that long after each page turn.
//
// Prints the pages read, the characters of page text and where the time went.

#include "browser/enginesetup.h"
#include "browser/scripts.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTextStream>
#include <QTimer>
#include <QUrl>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Clicking is not what is measured; the smallest click that finds the link
// by its text, as the template's next-page rule does.
const QString ClickNext = u"(function () {"
                          "  for (const a of document.links)"
                          "    if (a.innerText === 'Next') { a.click(); return true; }"
                          "  return false;"
                          "})()"_s;

struct Tally
{
    int pages = 0;
    qint64 characters = 0;
    qint64 scriptNs = 0; // page-text script round trips
    qint64 turnNs = 0; // from the click until the next page's loadFinished
};

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    harvexa::PrepareEngineProcess(true);
    QElapsedTimer total;
    total.start();
    QGuiApplication app(argc, argv);
    QTextStream err(stderr);
    bool pauseOk = true;
    const int pauseMs = argc == 3 ? QString::fromLocal8Bit(argv[2]).toInt(&pauseOk) : 0;
    if (argc < 2 || argc > 3 || !pauseOk || pauseMs < 0) {
        err << "usage: floor PAGE1 [PAUSE_MS]" << Qt::endl;
        return 2;
    }
    const QUrl start = QUrl::fromUserInput(QString::fromLocal8Bit(argv[1]), QDir::currentPath(), QUrl::AssumeLocalFile);

    QWebEnginePage page;
    Tally tally;
    QElapsedTimer step;
    int status = 0;
    qint64 firstPageNs = 0; // engine start and page 1's load

    const auto readPage = [&] {
        step.start();
        page.runJavaScript(harvexa::scripts::pageText(), QWebEngineScript::ApplicationWorld, [&](const QVariant &v) {
            tally.scriptNs += step.nsecsElapsed();
            tally.characters += v.toMap().value(u"ok"_s).toString().size();
            ++tally.pages;
            step.start();
            page.runJavaScript(ClickNext, QWebEngineScript::ApplicationWorld, [&](const QVariant &clicked) {
                if (!clicked.toBool())
                    app.quit();
            });
        });
    };
    QObject::connect(&page, &QWebEnginePage::loadFinished, &app, [&](bool ok) {
        if (tally.pages > 0)
            tally.turnNs += step.nsecsElapsed();
        else
            firstPageNs = total.nsecsElapsed();
        if (!ok) {
            err << "Stopped: " << page.url().toString() << " did not load." << Qt::endl;
            status = 1;
            app.quit();
            return;
        }
        QTimer::singleShot(tally.pages > 0 ? pauseMs : 0, Qt::PreciseTimer, &page, readPage);
    });
    page.load(start);
    app.exec();

    const auto ms = [](qint64 ns) { return QString::number(ns / 1e6, 'f', 0); };
    err << "Floor: " << tally.pages << " pages, " << tally.characters << " characters of page text, "
        << ms(total.nsecsElapsed()) << " ms in all: start to page 1 loaded " << ms(firstPageNs)
        << " ms, page-text script " << ms(tally.scriptNs) << " ms, click to next loadFinished " << ms(tally.turnNs)
        << " ms, pauses after page turns " << (tally.pages > 1 ? (tally.pages - 1) * pauseMs : 0) << " ms" << Qt::endl;
    return status;
}
