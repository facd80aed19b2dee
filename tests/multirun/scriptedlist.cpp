/*
 * Builds fake engines that play every scripted page and records how many runs stand on each host
 * at once. addDirectory chains pages through their Next links; each call of the factory from
 * engines() copies the pages added so far into a new FakeHtmlEngine, so directories must be added
 * first. Each engine's first navigation names its run, follow() marks runs finished by that
 * address, and count() recounts all engines at each event.
 */
#include "scriptedlist.h"

#include "support/resultpages.h"

#include "multirun/multirun.h"

namespace harvexa::test {

QUrl ScriptedList::addDirectory(const QList<QUrl> &pages, const QList<QStringList> &names, int loadDelayMs,
                                const QList<QStringList> &cities)
{
    for (qsizetype k = 0; k < pages.size(); ++k) {
        // value() past the end gives an empty next address, so the last page has no Next; missing
        // names or cities become empty lists.
        FakePage page = ResultPage(pages[k], names.value(k), pages.value(k + 1), {}, cities.value(k));
        page.loadDelayMs = loadDelayMs;
        m_pages.push_back(std::move(page));
    }
    return pages.value(0);
}

EngineFactory ScriptedList::engines()
{
    // The factory captures this, so the list must outlive every engine and run using it.
    return [this]() -> std::unique_ptr<HtmlEngine> {
        auto engine = std::make_unique<FakeHtmlEngine>();
        for (const FakePage &page : m_pages)
            engine->addPage(page);
        // The QPointer turns null when the run destroys its engine, and count() then skips it.
        auto watched = std::make_shared<Watched>();
        watched->engine = engine.get();
        m_watched.push_back(watched);
        FakeHtmlEngine *raw = engine.get();
        QObject::connect(raw, &HtmlEngine::beforeNavigate, raw, [this, watched](const QUrl &url) {
            // Only the first navigation is kept: it equals the start address that follow() matches
            // against.
            if (watched->first.isEmpty())
                watched->first = url;
            m_loads.append(url);
            if (onLoad)
                onLoad(url);
            count();
        });
        // A navigation the gate holds shows as Loading without a load.
        QObject::connect(raw, &HtmlEngine::readyStateChanged, raw, [this] { count(); });
        return engine;
    };
}

void ScriptedList::follow(MultiRun &runs, const QList<QUrl> &starts)
{
    QObject::connect(&runs, &MultiRun::runFinished, &runs, [this, starts](int index, const RunResult &) {
        for (const auto &watched : m_watched) {
            if (watched->first == starts.value(index))
                watched->finished = true;
        }
        count();
    });
}

void ScriptedList::count()
{
    QHash<QString, int> onHost;
    int atOnce = 0;
    for (const auto &watched : m_watched) {
        // A run counts only between its first load and its finish, and not while the gate holds
        // its navigation.
        if (!watched->engine || watched->first.isEmpty() || watched->finished || watched->engine->holdsNavigation())
            continue;
        const QString host = watched->engine->lastLoadUrl().host();
        // onHost counts this pass, m_mostOnHost keeps the highest pass: two runs on a.test now
        // raise it to at least 2.
        m_mostOnHost[host] = std::max(m_mostOnHost.value(host), ++onHost[host]);
        ++atOnce;
    }
    m_mostAtOnce = std::max(m_mostAtOnce, atOnce);
}

} // namespace harvexa::test
