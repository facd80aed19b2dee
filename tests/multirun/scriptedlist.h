#pragma once
// Directories of scripted result pages over a few hosts, played by a
// FakeHtmlEngine for each run of a list, and what those engines were seen to
// do: every address they began to load, and how many runs stood on one host
// at once.
//
//   ScriptedList list;
//   list.addDirectory(u"https://a.test/d0/"_s, {{u"Alpha"_s}, {u"Beta"_s}});   // two pages
//   MultiRun runs(list.engines(), snapshot, rows, options, {.jobs = 2});
//   list.follow(runs, starts);
//   runs.exec();
//   list.mostRunsOnOneHost();

#include "support/fakehtmlengine.h"

#include "browser/htmlengine.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

namespace harvexa {
class MultiRun;
}

namespace harvexa::test {

class ScriptedList
{
public:
    // A directory whose pages give these names (and cities), page after
    // page: page k is at `pages[k]`, and its "Next" anchor leads to page
    // k + 1. Returns its start address.
    QUrl addDirectory(const QList<QUrl> &pages, const QList<QStringList> &names, int loadDelayMs = 0,
                      const QList<QStringList> &cities = {});

    // Makes an engine that plays every page of every directory, and watches it.
    EngineFactory engines();

    // A run of `runs` stands on the host its engine loads from, from its
    // first load until it finished, and on none while its navigation waits
    // for the gate. `starts` are the list's addresses, by the runs' indexes.
    void follow(MultiRun &runs, const QList<QUrl> &starts);
    // The most runs seen on `host` at one moment, and on all hosts together.
    int mostRunsOn(const QString &host) const { return m_mostOnHost.value(host); }
    int mostRunsAtOnce() const { return m_mostAtOnce; }

    // Every address an engine began to load, in order, over all engines.
    const QList<QUrl> &loads() const { return m_loads; }
    // Called as an engine begins to load `url`.
    std::function<void(const QUrl &url)> onLoad;

private:
    struct Watched
    {
        QPointer<FakeHtmlEngine> engine;
        QUrl first;
        bool finished = false;
    };
    void count();

    std::vector<FakePage> m_pages;
    std::vector<std::shared_ptr<Watched>> m_watched;
    QList<QUrl> m_loads;
    QHash<QString, int> m_mostOnHost;
    int m_mostAtOnce = 0;
};

} // namespace harvexa::test
