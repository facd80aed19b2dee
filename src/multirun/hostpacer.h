#pragma once
// The politeness shared by every run of a list: how many runs may work on one
// host at a time, and how long a host rests between two page loads. A
// directory answers one visitor's queries; a program that opens a dozen result
// pages at once on it looks like an attack, gets blocked, and spoils the list.
//
// With a delay, the loads from one host also go one at a time: the next load
// may start only `delay` after the previous one finished, so the host sees
// the gap however long its pages take.
//
// A host is the one a load actually goes to: a run whose page redirects to
// another host moves to that host (MultiRun asks loadNow()).
//
//   HostPacer pacer(2, 500);
//   if (pacer.canStartRun(host)) { pacer.runStarted(host); ... }
//   pacer.beforeLoad(host, [] { navigate(); });   // later: pacer.loadDone(host)

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

namespace harvexa {

class HostPacer : public QObject
{
    Q_OBJECT

public:
    HostPacer(int runsPerHost, int delayMs, QObject *parent = nullptr);

    bool canStartRun(const QString &host) const;
    void runStarted(const QString &host);
    void runEnded(const QString &host);

    // Calls `load` once the host may take another page load (at once without
    // a delay). Every granted load is ended with loadDone, also when it failed.
    void beforeLoad(const QString &host, std::function<void()> load);
    void loadDone(const QString &host);
    // Grants a load at once when the host may take one now (no delay, or it
    // has no load under way, has rested and has none waiting); true then, and
    // the load is ended with loadDone like any other. False changes nothing.
    bool loadNow(const QString &host);

private:
    struct Host
    {
        int runs = 0;
        bool loading = false;
        qint64 restUntil = 0; // m_clock time in nanoseconds
        QList<std::function<void()>> waiting;
        QTimer *timer = nullptr;
    };
    void grantNext(const QString &host);

    int m_runsPerHost;
    int m_delayMs;
    QElapsedTimer m_clock;
    QHash<QString, Host> m_hosts;
};

} // namespace harvexa
