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
// settle and reads it. It never waits in a loop of its own: every step is an
// answer of the engine or a timer. `done` runs exactly once, unless the reader
// is cancelled or destroyed first.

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

    NextPageReader(HtmlEngine &engine, QObject *parent = nullptr);
    ~NextPageReader() override;

    bool running() const { return bool(m_done); }
    // Clicks element `index` of the engine's last elements snapshot and reads
    // the page it opens; a load longer than timeoutMs gives up.
    void start(int index, int timeoutMs, Done done);
    // Stops waiting; `done` is not called.
    void cancel();

private:
    void clicked(const QString &error);
    void waitForLoad();
    void loaded();
    void finish(const QString &text, const QString &problem);

    HtmlEngine &m_engine;
    Done m_done;
    quint64 m_attempt = 0;   // an answer of an earlier, cancelled attempt is dropped
    int m_timeoutMs = 0;
    QTimer m_timeout;
    QMetaObject::Connection m_complete;
};

} // namespace harvexa
