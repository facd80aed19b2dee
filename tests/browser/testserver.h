#pragma once
// A loopback HTTP server for page tests: fixed answers per path, each after
// an optional delay, so that a test controls when a navigation's page arrives.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QUrl>

namespace harvexa::test {

class TestServer : public QObject
{
    Q_OBJECT

public:
    struct Route
    {
        QByteArray body;
        int delayMs = 0;
        QByteArray status = "200 OK";
        QByteArray contentType = "text/html; charset=utf-8";
        QByteArray headers; // more header lines, each ending in CR LF ("Location: /a\r\n")
    };

    TestServer();
    // Serves `body` at `path` ("/next.html") after `delayMs`.
    void addPage(const QString &path, const QString &body, int delayMs = 0);
    void addRoute(const QString &path, const Route &route);
    QUrl url(const QString &path) const;
    // Paths requested so far, in order.
    QStringList requests() const { return m_requests; }

private:
    void onConnection();

    QTcpServer m_server;
    QHash<QString, Route> m_routes;
    QStringList m_requests;
};

} // namespace harvexa::test
