#include "multirun/hostpacer.h"

namespace harvexa {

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
    h.restUntil = m_clock.elapsed() + m_delayMs;
    grantNext(host);
}

bool HostPacer::loadNow(const QString &host)
{
    if (m_delayMs == 0)
        return true;
    Host &h = m_hosts[host];
    if (h.loading || !h.waiting.isEmpty() || h.restUntil > m_clock.elapsed())
        return false;
    h.loading = true;
    return true;
}

void HostPacer::grantNext(const QString &host)
{
    Host &h = m_hosts[host];
    if (h.loading || h.waiting.isEmpty())
        return;
    const qint64 wait = h.restUntil - m_clock.elapsed();
    if (wait > 0) {
        if (!h.timer) {
            h.timer = new QTimer(this);
            h.timer->setSingleShot(true);
            connect(h.timer, &QTimer::timeout, this, [this, host] { grantNext(host); });
        }
        if (!h.timer->isActive())
            h.timer->start(int(wait));
        return;
    }
    h.loading = true;
    const std::function<void()> load = h.waiting.takeFirst();
    load();
}

} // namespace harvexa
