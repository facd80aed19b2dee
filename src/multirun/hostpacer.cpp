/*
 * Keeps two limits per host: how many runs may work on it, and how long it rests between page
 * loads. Each host's entry is made on first use and holds its run count, whether a granted load is
 * under way, when its rest ends, and the loads waiting their turn. grantNext hands waiting loads
 * out one at a time, arming a single-shot timer while the host still rests. A granted load keeps
 * the next one waiting until loadDone ends it.
 */
#include "multirun/hostpacer.h"

namespace harvexa {

// At least one run per host; a negative delay counts as none.
HostPacer::HostPacer(int runsPerHost, int delayMs, QObject *parent)
    : QObject(parent)
    , m_runsPerHost(std::max(1, runsPerHost))
    , m_delayMs(std::max(0, delayMs))
{
    m_clock.start();
}

bool HostPacer::canStartRun(const QString &host) const
{
    return m_hosts.value(host).runs < m_runsPerHost;
}

void HostPacer::runStarted(const QString &host)
{
    ++m_hosts[host].runs;
}

void HostPacer::runEnded(const QString &host)
{
    Host &h = m_hosts[host];
    h.runs = std::max(0, h.runs - 1);
}

void HostPacer::beforeLoad(const QString &host, std::function<void()> load)
{
    // Without a delay there is nothing to space out; the run limit is the
    // whole politeness then.
    if (m_delayMs == 0)
        return load();
    m_hosts[host].waiting.append(std::move(load));
    grantNext(host);
}

void HostPacer::loadDone(const QString &host)
{
    if (m_delayMs == 0)
        return;
    Host &h = m_hosts[host];
    if (!h.loading)
        return;
    h.loading = false;
    // Nanoseconds: a millisecond clock would let the next load start up to
    // a millisecond before the whole rest has passed.
    h.restUntil = m_clock.nsecsElapsed() + qint64(m_delayMs) * 1'000'000;
    grantNext(host);
}

bool HostPacer::loadNow(const QString &host)
{
    if (m_delayMs == 0)
        return true;
    Host &h = m_hosts[host];
    if (h.loading || !h.waiting.isEmpty() || h.restUntil > m_clock.nsecsElapsed())
        return false;
    h.loading = true;
    return true;
}

void HostPacer::grantNext(const QString &host)
{
    Host &h = m_hosts[host];
    if (h.loading || h.waiting.isEmpty())
        return;
    const qint64 waitNs = h.restUntil - m_clock.nsecsElapsed();
    if (waitNs > 0) {
        if (!h.timer) {
            h.timer = new QTimer(this);
            h.timer->setSingleShot(true);
            h.timer->setTimerType(Qt::PreciseTimer);
            connect(h.timer, &QTimer::timeout, this, [this, host] { grantNext(host); });
        }
        if (!h.timer->isActive())
            h.timer->start(int((waitNs + 999'999) / 1'000'000));
        return;
    }
    h.loading = true;
    const std::function<void()> load = h.waiting.takeFirst();
    load();
}

} // namespace harvexa
