#include "app/nextpagereader.h"

#include "browser/htmlengine.h"

#include <QPointer>

namespace harvexa {

namespace {
// A click that starts a load reports it at once; a moment after the click the
// engine is busy when it does.
constexpr int LoadStartMs = 50;
} // namespace

NextPageReader::NextPageReader(HtmlEngine &engine, QObject *parent)
    : QObject(parent)
    , m_engine(engine)
{
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        // Left loading, the page would keep Capture disabled for as long as
        // its server holds it.
        m_engine.stop();
        finish(QString(), QStringLiteral("the next page did not finish loading within %1 seconds")
                              .arg(QString::number(m_timeoutMs / 1000)));
    });
}

NextPageReader::~NextPageReader()
{
    cancel();
}

void NextPageReader::start(int index, int timeoutMs, Done done)
{
    cancel();
    m_done = std::move(done);
    m_timeoutMs = timeoutMs;
    const quint64 attempt = ++m_attempt;
    QPointer<NextPageReader> self(this);
    m_engine.startClickElement(index, [self, attempt](const QString &error) {
        if (self && attempt == self->m_attempt)
            self->clicked(error);
    });
}

void NextPageReader::cancel()
{
    ++m_attempt;
    m_done = nullptr;
    m_timeout.stop();
    disconnect(m_complete);
}

void NextPageReader::clicked(const QString &error)
{
    if (!error.isEmpty()) {
        finish(QString(), QStringLiteral("the next page could not be opened: %1").arg(error));
        return;
    }
    const quint64 attempt = m_attempt;
    QTimer::singleShot(LoadStartMs, this, [this, attempt] {
        if (attempt == m_attempt)
            waitForLoad();
    });
}

void NextPageReader::waitForLoad()
{
    if (!m_engine.busy()) {
        loaded();
        return;
    }
    m_timeout.start(m_timeoutMs);
    m_complete = connect(&m_engine, &HtmlEngine::documentComplete, this, [this] {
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
        if (const QString reason = m_engine.loadError(); !reason.isEmpty()) {
            finish(QString(), QStringLiteral("the next page did not load: %1").arg(reason));
            return;
        }
        QPointer<NextPageReader> self(this);
        m_engine.readPageText([self, attempt](QString text, const QString &error) {
            if (!self || attempt != self->m_attempt)
                return;
            if (error.isEmpty())
                self->finish(text, QString());
            else
                self->finish(QString(), QStringLiteral("the next page could not be read: %1").arg(error));
        });
    });
}

void NextPageReader::finish(const QString &text, const QString &problem)
{
    Done done = std::move(m_done);
    cancel();
    if (done)
        done(text, problem);
}

} // namespace harvexa
