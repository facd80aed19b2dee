/*
 * Runs one click-and-read of the next page as a chain of engine answers and timers. start clicks;
 * clicked waits a moment; waitForLoad waits for documentComplete, or goes on at once when no load
 * started; loaded lets the page settle and reads its text; read compares that text with the first
 * page and may allow one grace through waitForChange. Every step checks m_attempt against the
 * value it captured, so an answer from a cancelled or restarted attempt does nothing. finish hands
 * the result to done once.
 */
#include "app/nextpagereader.h"

#include "browser/htmlengine.h"
#include "browser/waits.h"

#include <QPointer>

namespace harvexa {

namespace {
// A click that starts a load reports it at once; a moment after the click the
// engine is busy when it does.
constexpr int LoadStartMs = 50;

// Shared by the grace's timeout and by a second reading that still matches the first page.
QString NotChanged()
{
    return QStringLiteral("its \"Next\" did not change the page");
}
} // namespace

NextPageReader::NextPageReader(HtmlEngine &engine, QObject *parent) : QObject(parent), m_engine(engine)
{
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        // Left loading, the page would keep Capture disabled for as long as
        // its server holds it.
        m_engine.stop();
        finish(QString(),
               QStringLiteral("the next page did not finish loading within %1").arg(WaitLengthText(m_timeoutMs)));
    });
    m_grace.setSingleShot(true);
    // The grace ran out with no load started, so the click is taken as not changing the page.
    connect(&m_grace, &QTimer::timeout, this, [this] { finish(QString(), NotChanged()); });
}

NextPageReader::~NextPageReader()
{
    cancel();
}

void NextPageReader::start(int index, const QString &firstPage, int timeoutMs, Done done)
{
    // Drops any attempt still running, without calling its done.
    cancel();
    m_done = std::move(done);
    m_timeoutMs = timeoutMs;
    m_firstPage = firstPage;
    m_graced = false;
    // Each start gets a fresh number, and the click's answer is only taken while that number is
    // still current. For example, start (1), cancel (2), start (3): the first click's answer sees
    // 3 and is dropped.
    const quint64 attempt = ++m_attempt;
    // The QPointer lets the engine answer after the reader has been destroyed.
    QPointer<NextPageReader> self(this);
    m_engine.startClickElement(index, [self, attempt](const QString &error) {
        if (self && attempt == self->m_attempt)
            self->clicked(error);
    });
}

void NextPageReader::cancel()
{
    // Bumping the number voids every pending callback and single-shot timer that captured the old
    // one.
    ++m_attempt;
    m_done = nullptr;
    m_timeout.stop();
    m_grace.stop();
    // Either connection may never have been made; disconnecting it then does nothing.
    disconnect(m_complete);
    disconnect(m_loading);
}

void NextPageReader::clicked(const QString &error)
{
    if (!error.isEmpty()) {
        finish(QString(), QStringLiteral("the next page could not be opened: %1").arg(error));
        return;
    }
    const quint64 attempt = m_attempt;
    // The check waits LoadStartMs so that a load set off by the click has made the engine busy.
    // Only then can waitForLoad tell a navigation from a page turned by script.
    QTimer::singleShot(LoadStartMs, this, [this, attempt] {
        if (attempt == m_attempt)
            waitForLoad();
    });
}

void NextPageReader::waitForLoad()
{
    // The engine is not busy, so the click started no load and the page is read as it stands.
    if (!m_engine.busy()) {
        loaded();
        return;
    }
    // The timeout covers only the load. Its lambda stops the engine and finishes with a problem.
    m_timeout.start(m_timeoutMs);
    m_complete = connect(&m_engine, &HtmlEngine::documentComplete, this, [this] {
        // The connection is used once, so that a later documentComplete does not read the page
        // again.
        disconnect(m_complete);
        m_timeout.stop();
        loaded();
    });
}

void NextPageReader::loaded()
{
    const quint64 attempt = m_attempt;
    // A failed load reports its reason just after it completes: it is read
    // once the page has settled.
    QTimer::singleShot(SettleMs, this, [this, attempt] {
        if (attempt != m_attempt)
            return;
        // The load's error is checked before the text, so a failed load is reported as such rather
        // than read.
        if (const QString reason = m_engine.loadError(); !reason.isEmpty()) {
            finish(QString(), QStringLiteral("the next page did not load: %1").arg(reason));
            return;
        }
        QPointer<NextPageReader> self(this);
        m_engine.readPageText([self, attempt](QString text, const QString &error) {
            if (!self || attempt != self->m_attempt)
                return;
            if (error.isEmpty())
                self->read(text);
            else
                self->finish(QString(), QStringLiteral("the next page could not be read: %1").arg(error));
        });
    });
}

void NextPageReader::read(const QString &text)
{
    // Any difference in the text counts as the next page. Equal text first gets one grace; equal
    // text after that grace ends with NotChanged.
    if (text != m_firstPage) {
        finish(text, QString());
        return;
    }
    if (m_graced) {
        finish(QString(), NotChanged());
        return;
    }
    waitForChange();
}

void NextPageReader::waitForChange()
{
    // Set before waiting, so that the reading after this grace's load ends the attempt instead of
    // waiting again.
    m_graced = true;
    m_grace.start(GraceMs);
    // A load that starts within the grace has the page timeout to finish.
    m_loading = connect(&m_engine, &HtmlEngine::readyStateChanged, this, [this] {
        // Only the first busy state seen inside the grace swaps the grace for the page timeout.
        // Once the grace has stopped, later ready-state changes do nothing.
        if (m_engine.busy() && m_grace.isActive()) {
            m_grace.stop();
            m_timeout.start(m_timeoutMs);
        }
    });
    // Whether it comes inside the grace or the timeout, completion reads the page again through
    // loaded, with m_graced now set.
    m_complete = connect(&m_engine, &HtmlEngine::documentComplete, this, [this] {
        disconnect(m_complete);
        disconnect(m_loading);
        m_grace.stop();
        m_timeout.stop();
        loaded();
    });
}

void NextPageReader::finish(const QString &text, const QString &problem)
{
    // done is taken first because cancel clears m_done, and done may start a new attempt that must
    // keep its own.
    Done done = std::move(m_done);
    cancel();
    if (done)
        done(text, problem);
}

} // namespace harvexa
