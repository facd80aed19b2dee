#pragma once
// A loopback HTTP server for page-turn tests: fixed pages, each answered after
// its own delay, so that a test decides when the page a click asked for arrives.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QTcpServer>
#include <QUrl>

namespace harvexa::test {

class SlowServer
{
public:
    SlowServer();
    SlowServer(const SlowServer &) = delete;
    SlowServer &operator=(const SlowServer &) = delete;

    // Serves `body` at `path` ("/two") after `delayMs`; other paths get 404.
    void addPage(const QByteArray &path, const QByteArray &body, int delayMs = 0);
    QUrl url(const QString &path) const;

private:
    struct Page
    {
        QByteArray body;
        int delayMs = 0;
    };

    void onConnection();

    QTcpServer m_server;
    QHash<QByteArray, Page> m_pages;
};

} // namespace harvexa::test
