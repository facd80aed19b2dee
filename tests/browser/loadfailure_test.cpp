// Pages that fail to load say why, and a page whose process dies ends any
// wait for it at once.

#include "enginefixture.h"
#include "testserver.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QWebEnginePage>

#include <functional>

#ifdef Q_OS_UNIX
#include <signal.h>
#endif

namespace harvexa::test {

using namespace Qt::StringLiterals;

namespace {

// A loopback port that nothing listens on.
int closedPort()
{
    // Port 0 lets the system pick a free port. The server closes when the function returns,
    // leaving that port with no listener.
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        ADD_FAILURE() << "cannot listen on the loopback address";
    return server.serverPort();
}

// Builds a 302 answer with an empty body that points at `location`. Pointed at its own path, it
// makes the redirect loop below.
TestServer::Route redirectTo(const QByteArray &location)
{
    TestServer::Route route;
    route.status = "302 Found";
    route.headers = "Location: " + location + "\r\n";
    route.body.clear();
    return route;
}

} // namespace

TEST_F(EngineTest, LoadFailuresGiveTheirReason)
{
    TestServer server;
    server.addPage(u"/ok.html"_s, page(u"<p>fine</p>"_s));
    server.addRoute(u"/loop"_s, redirectTo("/loop"));
    // Redirects from the HTTP server to a local file URL.
    server.addRoute(u"/to-file"_s, redirectTo(writePage(u"local.html"_s, page(u"x"_s)).toEncoded()));
    TestServer::Route attachment;
    attachment.body = "name,phone\r\n";
    attachment.contentType = "text/csv";
    attachment.headers = "Content-Disposition: attachment; filename=\"export.csv\"\r\n";
    server.addRoute(u"/export"_s, attachment);
    TestServer::Route binary;
    binary.body = "\x01\x02";
    binary.contentType = "application/octet-stream";
    server.addRoute(u"/data.bin"_s, binary);
    TestServer::Route empty;
    empty.status = "204 No Content";
    empty.body.clear();
    server.addRoute(u"/empty"_s, empty);
    // Answers a secure connection's greeting in plain text.
    QTcpServer plain;
    ASSERT_TRUE(plain.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&plain, &QTcpServer::newConnection, &plain, [&plain] {
        while (QTcpSocket *socket = plain.nextPendingConnection()) {
            // Each socket deletes itself once it has disconnected.
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            // The reply is sent whatever the client wrote, and the connection is then closed.
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
            socket->disconnectFromHost();
        }
    });

    // The cases run in order on one engine. The second ok page comes after several failures, so it
    // checks that an earlier failure's reason does not carry over to a later load.
    const struct
    {
        const char *name;
        QUrl url;
        QString reason;
    } cases[] = {
        {"a page that loads", server.url(u"/ok.html"_s), QString()},
        {"a refused connection", QUrl(u"http://127.0.0.1:%1/"_s.arg(closedPort())), u"connection refused"_s},
        {"a missing page", server.url(u"/missing.html"_s), u"HTTP status 404"_s},
        {"a redirect loop", server.url(u"/loop"_s), u"too many redirects"_s},
        {"a redirect to a local file", server.url(u"/to-file"_s), u"a redirect was blocked"_s},
        {"a server without TLS", QUrl(u"https://127.0.0.1:%1/"_s.arg(plain.serverPort())),
         u"the secure connection failed"_s},
        {"a missing local file", QUrl::fromLocalFile(m_dir.filePath(u"none.html"_s)), u"the file was not found"_s},
        {"a page that loads after a failure", server.url(u"/ok.html"_s), QString()},
        {"a file to download", server.url(u"/export"_s),
         u"the address gives a file to download (export.csv), not a page"_s},
        {"a type the browser does not show", server.url(u"/data.bin"_s),
         u"the address gives a file to download (data.bin), not a page"_s},
        // Ends without a page too, but is no failure.
        {"an answer without content", server.url(u"/empty"_s), QString()},
    };
    // The engine without a browser fails as the browser's does, word for word.
    onBothEngines([&](HtmlEngine &engine, bool, QStringList &reported) {
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            // Cleared for each case so that only this load's reports are compared. A success or a
            // 204 reports nothing; a failure reports its reason exactly once.
            reported.clear();
            engine.navigate(c.url);
            ASSERT_TRUE(WaitForReady(engine, LoadTimeoutMs));
            EXPECT_EQ(engine.loadError(), c.reason);
            EXPECT_EQ(reported, c.reason.isEmpty() ? QStringList() : QStringList{c.reason});
            // Named by its own address, whatever the page shown is now.
            EXPECT_EQ(engine.lastLoadUrl(), c.url);
        }
    });
}

TEST_F(EngineTest, APageWhoseProcessEndsEndsTheWait)
{
    TestServer server;
    server.addPage(u"/start.html"_s, page(u"<p>start</p>"_s));
    // Answers long after any wait here has given up.
    server.addPage(u"/late.html"_s, page(u"<p>late</p>"_s), 10 * 60 * 1000);

    // Connected once for all cases and cleared before each case runs.
    QStringList reported;
    QObject::connect(&m_engine, &HtmlEngine::loadFailed, &m_engine,
                     [&reported](const QString &reason) { reported.append(reason); });
    const struct
    {
        const char *name;
        std::function<void()> end;
        QString reason;
        QUrl failed; // the address whose load the process took down
    } cases[] = {
        {"crashed by its address", [this] { m_engine.navigate(QUrl(u"chrome://crash"_s)); },
         u"the page's process crashed"_s, QUrl(u"chrome://crash"_s)},
#ifdef Q_OS_UNIX
        {"killed while the next page loads",
         [&] {
             // The kill comes right after the navigation starts, while the late page's answer is
             // still 10 minutes (600000 ms) away. Only the kill can end this load in time.
             m_engine.navigate(server.url(u"/late.html"_s));
             ::kill(pid_t(m_engine.page()->renderProcessPid()), SIGKILL);
         },
         u"the page's process was killed"_s, server.url(u"/late.html"_s)},
#endif
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a loaded start page with no error.
        load(server.url(u"/start.html"_s));
        ASSERT_EQ(m_engine.loadError(), QString());
        reported.clear();
        c.end();
        EXPECT_TRUE(WaitForReady(m_engine, LoadTimeoutMs));
        EXPECT_EQ(m_engine.loadError(), c.reason);
        EXPECT_EQ(reported, QStringList{c.reason});
        // The failed address is recorded, even though the start page was shown before.
        EXPECT_EQ(m_engine.lastLoadUrl(), c.failed);
        // With the process gone there is no page to read, so pageText throws.
        EXPECT_THROW(m_engine.pageText(), EngineError);
    }
    // A page loads again, in a new process.
    load(server.url(u"/start.html"_s));
    EXPECT_EQ(m_engine.loadError(), QString());
}

} // namespace harvexa::test
