/*
 * Runs a loopback HTTP server that answers each request with a registered page after that page's
 * delay, or at once with a 404. Each accepted socket buffers bytes until the header ends, takes
 * the path from the request line, and writes a close-delimited response from a timer tied to that
 * socket.
 */
#include "slowserver.h"

#include <QTcpSocket>
#include <QTimer>

#include <memory>

#include <gtest/gtest.h>

namespace harvexa::test {

SlowServer::SlowServer()
{
    QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] { onConnection(); });
    // With no port given, the system picks a free one, which url() reads back.
    if (!m_server.listen(QHostAddress::LocalHost))
        ADD_FAILURE() << "cannot listen on the loopback address";
}

void SlowServer::addPage(const QByteArray &path, const QByteArray &body, int delayMs)
{
    // A second page at the same path replaces the first.
    m_pages.insert(path, {body, delayMs});
}

QUrl SlowServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
}

void SlowServer::onConnection()
{
    // The sockets are children of the server, so none outlives it; the delayed
    // answer is tied to its socket.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        auto request = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
            request->append(socket->readAll());
            if (!request->contains("\r\n\r\n"))
                return;
            // "GET /two HTTP/1.1" splits into three words and gives "/two"; a line without a space
            // gives an empty path, hence a 404.
            const QByteArray path = request->left(request->indexOf("\r\n")).split(' ').value(1);
            request->clear();
            const auto page = m_pages.constFind(path);
            const bool found = page != m_pages.cend();
            const QByteArray body = found ? page->body : QByteArray("not found");
            const QByteArray answer = QByteArray("HTTP/1.1 ") + (found ? "200 OK" : "404 Not Found")
                                      + "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: "
                                      + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
            // The timer's context is the socket, so a socket deleted first never gets its answer.
            QTimer::singleShot(found ? page->delayMs : 0, socket, [socket, answer] {
                socket->write(answer);
                socket->disconnectFromHost();
            });
        });
    }
}

} // namespace harvexa::test
