// How the headless commands load their pages: the local files a run may
// open, the host a list's load counts against, an address that gives a file
// to download, the engine's own log lines, and the address a failure names.

#include "batchsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QUrl>

#include <algorithm>

using namespace batchtest;

namespace {

// Writes `bytes` to `path`, making its folder.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// The test server's template (name and phone, the next link "Next"), with
// a phone-reveal list when `toggles` is given, written to `path`.
void writeDirectoryTemplate(const QString &path, const QString &start, const QByteArray &toggles = {})
{
    QByteArray text = "[Fields]\r\nFieldCount=2\r\n0=H3name\r\n1=Pphone\r\n[NextPage]\r\nPattern=Next\r\n"
                      "Type=nextpagebytext\r\n";
    if (!start.isEmpty())
        text += "[WebSource]\r\nURL=" + start.toUtf8() + "\r\n";
    if (!toggles.isEmpty())
        text += "[PhoneToggles]\r\nPattern=" + toggles + "\r\n";
    writeFile(path, text);
}

QString fileUrl(const QString &path)
{
    return QUrl::fromLocalFile(path).toString();
}

// Runs the program with HARVEXA_ENGINE_LOG set to `value` (unset when null).
Outcome runWithEngineLog(const QStringList &arguments, const char *value)
{
    const QByteArray before = qgetenv("HARVEXA_ENGINE_LOG");
    const bool wasSet = qEnvironmentVariableIsSet("HARVEXA_ENGINE_LOG");
    const auto restore = qScopeGuard([&] {
        if (wasSet)
            qputenv("HARVEXA_ENGINE_LOG", before);
        else
            qunsetenv("HARVEXA_ENGINE_LOG");
    });
    if (value)
        qputenv("HARVEXA_ENGINE_LOG", value);
    else
        qunsetenv("HARVEXA_ENGINE_LOG");
    return runProgram(arguments);
}

const QByteArray DownloadAnswer = "HTTP/1.1 200 OK\r\nContent-Type: text/csv\r\n"
                                  "Content-Disposition: attachment; filename=\"export.csv\"\r\n"
                                  "Content-Length: 12\r\nConnection: close\r\n\r\nname,phone\r\n";
const QByteArray BinaryAnswer = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                                "Content-Length: 2\r\nConnection: close\r\n\r\n\x01\x02";

} // namespace

// A template's run opens local files in the template's folder only, however
// its pages lead out of it; a run the user started on a local file outside
// that folder stays in the start file's folder. A load out is refused: the
// run ends as a page that did not load, saying why and naming the file, and
// what the file holds is not captured.
TEST(Loads, LocalFilesStayInTheRunsFolder)
{
    const QByteArray outsidePage = directoryPage({QStringLiteral("Secret")}, QString());
    const QByteArray pageOne = directoryPage({QStringLiteral("Alpha"), QStringLiteral("Beta")}, QString());
    struct Case
    {
        const char *name;
        // Pages by path under the test's folder; "t/t.qxt" is the template.
        QList<std::pair<QString, QByteArray>> pages;
        QString start; // the template's start address, under the folder
        QString userUrl; // --url, under the folder; empty: none
        int exitCode;
        int rows;
        QString refused; // the file refused, under the folder; empty: none
        int page; // the number of the page refused
        QString folder; // the run's folder, under the folder
    };
    const Case cases[] = {
        {"a next link out of the template's folder",
         {{QStringLiteral("t/site/p1.html"),
           directoryPage({QStringLiteral("Alpha"), QStringLiteral("Beta")}, QStringLiteral("../../outside/p2.html"))},
          {QStringLiteral("outside/p2.html"), outsidePage}},
         QStringLiteral("t/site/p1.html"),
         QString(),
         1,
         2,
         QStringLiteral("outside/p2.html"),
         2,
         QStringLiteral("t")},
        {"a next link into a sub-folder",
         {{QStringLiteral("t/site/p1.html"),
           directoryPage({QStringLiteral("Alpha"), QStringLiteral("Beta")}, QStringLiteral("more/p2.html"))},
          {QStringLiteral("t/site/more/p2.html"), directoryPage({QStringLiteral("Gamma")}, QString())}},
         QStringLiteral("t/site/p1.html"),
         QString(),
         0,
         3,
         QString(),
         0,
         QString()},
        {"a page whose script leads out",
         {{QStringLiteral("t/site/p1.html"),
           directoryPage({QStringLiteral("Alpha"), QStringLiteral("Beta")}, QStringLiteral("p2.html"))},
          {QStringLiteral("t/site/p2.html"),
           directoryPage({QStringLiteral("Gamma")}, QString())
               .replace("<body>", "<body><script>location.replace('../../outside/p3.html')</script>")},
          {QStringLiteral("outside/p3.html"), outsidePage}},
         QStringLiteral("t/site/p1.html"),
         QString(),
         1,
         2,
         QStringLiteral("outside/p3.html"),
         2,
         QStringLiteral("t")},
        {"a reveal link that leads out",
         {{QStringLiteral("t/site/p1.html"),
           QByteArray(pageOne).replace("</body>", "<a href=\"../../outside/p2.html\">Show</a></body>")},
          {QStringLiteral("outside/p2.html"), outsidePage}},
         QStringLiteral("t/site/p1.html"),
         QString(),
         1,
         0,
         QStringLiteral("outside/p2.html"),
         1,
         QStringLiteral("t")},
        {"--url outside the template's folder: its own folder is the run's",
         {{QStringLiteral("u/p1.html"),
           directoryPage({QStringLiteral("Alpha"), QStringLiteral("Beta")}, QStringLiteral("p2.html"))},
          {QStringLiteral("u/p2.html"), directoryPage({QStringLiteral("Gamma")}, QStringLiteral("../t/site/p3.html"))},
          {QStringLiteral("t/site/p3.html"), outsidePage}},
         QString(),
         QStringLiteral("u/p1.html"),
         1,
         3,
         QStringLiteral("t/site/p3.html"),
         3,
         QStringLiteral("u")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const auto under = [&dir](const QString &path) { return QDir::cleanPath(dir.filePath(path)); };
        for (const auto &[path, html] : c.pages)
            writeFile(under(path), html);
        const QString templatePath = under(QStringLiteral("t/t.qxt"));
        writeDirectoryTemplate(templatePath, c.start.isEmpty() ? QString() : fileUrl(under(c.start)),
                               QByteArray(c.name).contains("reveal") ? "Show" : QByteArray());
        const QString out = under(QStringLiteral("out.csv"));
        QStringList arguments{QStringLiteral("--batch"),      templatePath,       QStringLiteral("--output"), out,
                              QStringLiteral("--page-pause"), QStringLiteral("0")};
        if (!c.userUrl.isEmpty())
            arguments << QStringLiteral("--url") << under(c.userUrl);

        const Outcome o = runProgram(arguments);

        EXPECT_EQ(o.exitCode, c.exitCode) << o.lastLine().toStdString();
        EXPECT_EQ(csvLines(out).size(), c.rows);
        EXPECT_FALSE(fileBytes(out).contains("Secret"));
        if (c.refused.isEmpty()) {
            EXPECT_TRUE(o.lastLine().startsWith(QStringLiteral("Stopped: no next page matched")))
                << o.lastLine().toStdString();
            continue;
        }
        EXPECT_EQ(o.lastLine(),
                  QStringLiteral("Stopped: page %1 did not load: this capture may only open local files in "
                                 "%2 (%3)")
                      .arg(QString::number(c.page), under(c.folder), under(c.refused)));
    }
}

// With --per-host 1, four start addresses on four hosts that all redirect to
// one host load that host one run at a time: a load counts against the host
// it actually loads from. The runs that wait for it do not time out meanwhile.
TEST(Loads, RedirectsCountAgainstTheHostTheyLoadFrom)
{
    SiteList sites(4, 3);
    const int port = QUrl(sites.addresses.first()).port();
    QStringList lines;
    const char *hosts[] = {"a.localhost", "b.localhost", "c.localhost", "d.localhost"};
    for (int s = 1; s <= 4; ++s) {
        const QByteArray path = "/r" + QByteArray::number(s);
        sites.server.rawAnswers.insert(path, "HTTP/1.1 302 Found\r\nLocation: " + sites.addresses[s - 1].toUtf8()
                                                 + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        // Names that Chromium resolves to the loopback address itself.
        lines.append(
            QStringLiteral("http://%1:%2%3").arg(QLatin1String(hosts[s - 1])).arg(port).arg(QLatin1String(path)));
    }
    // Slow enough that runs side by side would overlap, and that the last
    // run waits for the three before it longer than its page timeout.
    sites.server.answerDelayMs = 700;
    const QString out = sites.output(QStringLiteral("all.csv"));

    const Outcome o = runProgram(sites.run(sites.list(lines), out,
                                           {QStringLiteral("--jobs"), QStringLiteral("4"), QStringLiteral("--per-host"),
                                            QStringLiteral("1"), QStringLiteral("--timeout"), QStringLiteral("5")}),
                                 180'000);

    EXPECT_EQ(o.exitCode, 0) << o.stderrLines.join(u'\n').toStdString();
    EXPECT_EQ(sites.server.mostAnswersPending, 1);
    EXPECT_EQ(csvLines(out).size(), 4 * 3 * 3);
    for (int s = 1; s <= 4; ++s)
        EXPECT_EQ(sites.server.requests.value("/s" + QByteArray::number(s) + "p1"), 1) << s;
}

// An address that gives a file to download is no page: it fails like an
// error page, naming the reason, and nothing is captured or saved from it.
TEST(Loads, ADownloadIsAPageThatDidNotLoad)
{
    TestServer server;
    server.rawAnswers.insert("/export", DownloadAnswer);
    server.rawAnswers.insert("/data.bin", BinaryAnswer);
    const struct
    {
        const char *name;
        QString start;
        QString reason;
    } cases[] = {
        {"an attachment", server.url(QStringLiteral("/export")),
         QStringLiteral("the address gives a file to download (export.csv), not a page")},
        {"a type the browser does not show", server.url(QStringLiteral("/data.bin")),
         QStringLiteral("the address gives a file to download (data.bin), not a page")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString out = dir.filePath(QStringLiteral("out.csv"));
        Outcome o
            = runProgram({QStringLiteral("--batch"), writeTemplate(dir, c.start), QStringLiteral("--output"), out});
        EXPECT_EQ(o.exitCode, 1);
        EXPECT_FALSE(QFile::exists(out));
        EXPECT_EQ(o.lastLine(), QStringLiteral("Stopped: page 1 did not load: %1 (%2)").arg(c.reason, c.start));

        const QString text = dir.filePath(QStringLiteral("page.txt"));
        o = runProgram({QStringLiteral("--page-text"), c.start, QStringLiteral("--output"), text});
        EXPECT_EQ(o.exitCode, 1);
        EXPECT_FALSE(QFile::exists(text));
        EXPECT_EQ(o.lastLine(), QStringLiteral("Stopped: the page did not load: %1 (%2)").arg(c.reason, c.start));
    }
}

// A page that did not come is named by its own address, not by the page
// still shown before it.
TEST(Loads, AFailureNamesThePageThatFailed)
{
    TestServer server;
    server.rawAnswers.insert("/export", DownloadAnswer);
    const struct
    {
        const char *name;
        QString next;
        QString lastLine;
    } cases[] = {
        {"a next page that gives a download", server.url(QStringLiteral("/export")),
         QStringLiteral(
             "Stopped: page 2 did not load: the address gives a file to download (export.csv), not a page (%1)")},
        // The test server never answers a path it does not know.
        {"a next page that never comes", server.url(QStringLiteral("/never")),
         QStringLiteral("Stopped: a page timed out. The page %1 did not finish loading within 2 seconds.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        server.pages.insert("/1", directoryPage({QStringLiteral("Alpha"), QStringLiteral("Beta")}, c.next));
        QTemporaryDir dir;
        const QString out = dir.filePath(QStringLiteral("out.csv"));
        const Outcome o
            = runProgram({QStringLiteral("--batch"), writeTemplate(dir, server.url(QStringLiteral("/1"))),
                          QStringLiteral("--output"), out, QStringLiteral("--timeout"), QStringLiteral("2")});
        EXPECT_EQ(o.exitCode, 1);
        EXPECT_EQ(csvLines(out).size(), 2);
        EXPECT_EQ(o.lastLine(), c.lastLine.arg(c.next));
    }
}

// stderr carries the program's own lines. Chromium's log lines (here one
// about a failed TLS handshake) and the pages' console messages come only
// when HARVEXA_ENGINE_LOG=1 asks for them.
TEST(Loads, TheEnginesOwnLinesStayOffStderrUnlessAskedFor)
{
    // Answers a secure connection's greeting in plain text.
    QTcpServer plain;
    ASSERT_TRUE(plain.listen(QHostAddress::LocalHost));
    QObject::connect(&plain, &QTcpServer::newConnection, &plain, [&plain] {
        while (QTcpSocket *socket = plain.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
            socket->disconnectFromHost();
        }
    });
    const QString tls = QStringLiteral("https://127.0.0.1:%1/").arg(plain.serverPort());
    QTemporaryDir dir;
    const QString page = dir.filePath(QStringLiteral("p1.html"));
    writeFile(page, directoryPage({QStringLiteral("Alpha")}, QString())
                        .replace("<body>", "<body><script>console.error('the page says boo')</script>"));
    const QString templatePath = dir.filePath(QStringLiteral("t.qxt"));
    writeDirectoryTemplate(templatePath, fileUrl(page));
    const QString out = dir.filePath(QStringLiteral("out.csv"));
    const struct
    {
        const char *name;
        QStringList arguments;
        QStringList lines; // stderr without the engine's lines
        QString engineLine; // in a line the engine writes when asked to
    } cases[] = {
        {"Chromium's log",
         {QStringLiteral("--page-text"), tls, QStringLiteral("--output"), dir.filePath(QStringLiteral("x.txt"))},
         {QStringLiteral("Stopped: the page did not load: the secure connection failed (%1)").arg(tls)},
         QStringLiteral("handshake failed")},
        {"a page's console",
         {QStringLiteral("--batch"), templatePath, QStringLiteral("--output"), out},
         {QStringLiteral("Page 1: %1: 1 records found, 1 rows added, 1 rows in all").arg(page),
          QStringLiteral("Wrote 1 rows to %1.").arg(out),
          QStringLiteral("Stopped: no next page matched after page 1.")},
         QStringLiteral("the page says boo")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (const char *value : {static_cast<const char *>(nullptr), "0"}) {
            const Outcome o = runWithEngineLog(c.arguments, value);
            EXPECT_EQ(o.stderrLines, c.lines) << (value ? value : "unset") << ":\n"
                                              << o.stderrLines.join(u'\n').toStdString();
        }
        const Outcome o = runWithEngineLog(c.arguments, "1");
        EXPECT_TRUE(std::any_of(o.stderrLines.cbegin(), o.stderrLines.cend(), [&c](const QString &line) {
            return line.contains(c.engineLine);
        })) << o.stderrLines.join(u'\n').toStdString();
        EXPECT_EQ(o.lastLine(), c.lines.last()) << o.lastLine().toStdString();
    }
}
