#pragma once
// Opens the result page after the one the browser shows and reads its page
// text, for "New template from this page": the proposer checks its labels on
// the directory's next page too (workbench/proposer.h).
//
//   reader.start(index, [](const QString &text, const QString &problem) {
//       // text: the next page's page text; empty, with problem saying why,
//       // when it could not be read
//   });
//
// The reader clicks the element, waits for the load it starts (a page turned
// by script, which starts none, is read once the click is done), lets the page
// settle and reads it. A page that reads as the first one is not the next one
// yet: a "Next" that navigates a moment after the click is given a short grace
// for its load to start; without one, the click did not change the page. It never waits in a loop of its own: every
// step is an answer of the engine or a timer. `done` runs exactly once, unless the reader is cancelled or destroyed
// first.

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

namespace harvexa {

class HtmlEngine;

class NextPageReader : public QObject
{
    Q_OBJECT

public:
    using Done = std::function<void(const QString &text, const QString &problem)>;

    // After a load finishes, the page's scripts get this long before it is read.
    static constexpr int SettleMs = 300;
    // How long a page that still reads as the first one waits for the click's navigation.
    static constexpr int GraceMs = 2000;

    NextPageReader(HtmlEngine &engine, QObject *parent = nullptr);
    ~NextPageReader() override;

    bool running() const { return bool(m_done); }
    // Clicks element `index` of the engine's last elements snapshot and reads
    // the page it opens; a load longer than timeoutMs gives up. `firstPage` is
    // the page text of the page clicked on.
    void start(int index, const QString &firstPage, int timeoutMs, Done done);
    // Stops waiting; `done` is not called.
    void cancel();

private:
    void clicked(const QString &error);
    void waitForLoad();
    void loaded();
    void read(const QString &text);
    // The page still reads as the first one: waits a grace for a navigation.
    void waitForChange();
    void finish(const QString &text, const QString &problem);

    HtmlEngine &m_engine;
    Done m_done;
    quint64 m_attempt = 0; // an answer of an earlier, cancelled attempt is dropped
    int m_timeoutMs = 0;
    QString m_firstPage;
    bool m_graced = false; // the grace for a late navigation was given
    QTimer m_timeout;
    QTimer m_grace;
    QMetaObject::Connection m_complete;
    QMetaObject::Connection m_loading;
};

} // namespace harvexa
