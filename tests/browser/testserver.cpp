/*
 * Runs a QTcpServer on a free loopback port and answers each HTTP request from a table of routes
 * keyed by path. Each socket buffers its bytes until the header's blank line arrives. The path,
 * without its query, is then logged and looked up, and the route (or a 404 page) is written after
 * the route's delay before the connection closes. Routes should be added before a test navigates,
 * and url() builds addresses on the port that was chosen.
 */
#include "testserver.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace harvexa::test {

TestServer::TestServer()
{
    connect(&m_server, &QTcpServer::newConnection, this, &TestServer::onConnection);
    // Port 0 lets the system pick a free port, and url() reads it back through serverPort().
    if (!m_server.listen(QHostAddress::LocalHost, 0))
        qFatal("test server: cannot listen on the loopback address");
}

void TestServer::addPage(const QString &path, const QString &body, int delayMs)
{
    Route route;
    route.body = body.toUtf8();
    route.delayMs = delayMs;
    addRoute(path, route);
}

void TestServer::addRoute(const QString &path, const Route &route)
{
    // insert replaces any route already stored for the path, so the last call for a path wins.
    m_routes.insert(path, route);
}

QUrl TestServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
}

void TestServer::onConnection()
{
    // One newConnection signal can stand for several queued sockets, so the loop drains them all.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Shared so the buffer outlives each readyRead call; a request may arrive in several
        // pieces.
        auto request = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, request] {
            request->append(socket->readAll());
            if (!request->contains("\r\n\r\n"))
                return;
            // For "GET /a.html?x=1 HTTP/1.1", words[1] is "/a.html?x=1". Without a '?', indexOf
            // gives -1 and left(-1) keeps the whole path.
            const QList<QByteArray> words = request->left(request->indexOf("\r\n")).split(' ');
            QString path = words.size() > 1 ? QString::fromLatin1(words[1]) : QString();
            path = path.left(path.indexOf(QLatin1Char('?')));
            m_requests.append(path);
            request->clear();

            Route route;
            route.status = "404 Not Found";
            route.body = "<html><body>not found</body></html>";
            // Unknown paths fall back to the 404 route built above.
            route = m_routes.value(path, route);
            // The socket may disconnect and be deleted before the delay ends; the QPointer is then
            // null and the answer is dropped.
            QPointer<QTcpSocket> guard(socket);
            QTimer::singleShot(route.delayMs, this, [guard, route] {
                if (!guard)
                    return;
                // Route headers are spliced in before "Connection: close", so each must already
                // end in CR LF.
                QByteArray answer = "HTTP/1.1 " + route.status + "\r\nContent-Type: " + route.contentType
                                    + "\r\nContent-Length: " + QByteArray::number(route.body.size()) + "\r\n"
                                    + route.headers + "Connection: close\r\n\r\n" + route.body;
                guard->write(answer);
                guard->disconnectFromHost();
            });
        });
    }
}

} // namespace harvexa::test
