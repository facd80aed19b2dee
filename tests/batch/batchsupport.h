#pragma once
// What the end-to-end tests of the headless commands share: running the
// program as a user runs it, a loopback web server whose pages a test writes,
// and directories of pages on it.

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace batchtest {

struct Outcome
{
    int exitCode = -1;
    QStringList stderrLines;
    QByteArray out; // what the program wrote on stdout
    QString lastLine() const { return stderrLines.isEmpty() ? QString() : stderrLines.last(); }
};

// Runs the program while this process keeps serving events (the test server),
// and calls `act`, when given, with it whenever a line comes on stderr.
inline Outcome runWatching(const QStringList &arguments,
                           const std::function<void(QProcess &, const QString &line)> &act, int timeoutMs = 120'000)
{
    QProcess process;
    process.setProgram(QStringLiteral(HARVEXA_PROGRAM));
    process.setArguments(arguments);
    Outcome outcome;
    QByteArray pending;
    // Whole lines as they come; empty ones say nothing.
    const auto takeLines = [&] {
        pending += process.readAllStandardError();
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(end));
            pending.remove(0, end + 1);
            if (line.isEmpty())
                continue;
            outcome.stderrLines.append(line);
            if (act)
                act(process, line);
        }
    };
    QObject::connect(&process, &QProcess::readyReadStandardError, &process, takeLines);
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    process.start();
    loop.exec();
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "the program did not end";
        return outcome;
    }
    takeLines();
    if (!pending.isEmpty())
        outcome.stderrLines.append(QString::fromUtf8(pending));
    outcome.out = process.readAllStandardOutput();
    outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return outcome;
}

inline Outcome runProgram(const QStringList &arguments, int timeoutMs = 60'000)
{
    return runWatching(arguments, nullptr, timeoutMs);
}

inline QString examples(const char *name)
{
    return QStringLiteral(HARVEXA_EXAMPLES "/") + QLatin1String(name);
}

inline QList<QByteArray> csvLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    bytes.remove(0, 3);
    QList<QByteArray> lines = bytes.split('\n');
    lines.removeLast();
    return lines;
}

// A loopback web server whose pages the test writes; a path it does not know
// is never answered, like a page that never finishes loading.
class TestServer
{
public:
    TestServer()
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }
    QHash<QByteArray, QByteArray> pages;
    QHash<QByteArray, int> requests; // how often each path was asked for
    // Whole answers, status line and headers included.
    QHash<QByteArray, QByteArray> rawAnswers;
    // Pages are answered this long after they were asked for.
    int answerDelayMs = 0;
    // The most page requests that were waiting for their answers at one time.
    int mostAnswersPending = 0;
    // When each page request came, in ms since the server started.
    QList<qint64> requestTimes;

private:
    void answer(QTcpSocket *socket)
    {
        const QByteArray request = socket->readAll();
        const QByteArray path = request.split(' ').value(1);
        if (!path.isEmpty() && path != "/favicon.ico")
            ++requests[path];
        if (rawAnswers.contains(path)) {
            socket->write(rawAnswers.value(path));
            socket->disconnectFromHost();
            return;
        }
        if (!pages.contains(path))
            return; // never answered
        requestTimes.append(m_clock.elapsed());
        mostAnswersPending = std::max(mostAnswersPending, ++m_answersPending);
        QTimer::singleShot(answerDelayMs, socket, [this, socket, body = pages.value(path)] {
            --m_answersPending;
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: "
                          + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
            socket->disconnectFromHost();
        });
    }
    QTcpServer m_server;
    QElapsedTimer m_clock = [] {
        QElapsedTimer clock;
        clock.start();
        return clock;
    }();
    int m_answersPending = 0;
};

inline QByteArray directoryPage(const QStringList &names, const QString &next)
{
    QByteArray html = "<!DOCTYPE html><html><head><meta charset=utf-8></head><body>";
    for (const QString &name : names)
        html += "<div><h3 class=name>" + name.toUtf8() + "</h3><p class=phone>+1 555 000 1111</p></div>";
    if (!next.isEmpty())
        html += "<a class=next href=\"" + next.toUtf8() + "\">Next</a>";
    return html + "</body></html>";
}

// A template for the directory pages of the test server, starting at `start`.
inline QString writeTemplate(const QTemporaryDir &dir, const QString &start)
{
    const QString path = dir.filePath(QStringLiteral("t.qxt"));
    QFile t(path);
    t.open(QIODevice::WriteOnly);
    t.write("[Fields]\r\nFieldCount=2\r\n0=H3name\r\n1=Pphone\r\n[NextPage]\r\nPattern=Next\r\n"
            "Type=nextpagebytext\r\n[WebSource]\r\nURL="
            + start.toUtf8() + "\r\n");
    return path;
}

// A directory of `pages` pages of five records each on the test server, each
// page linking to the next; counts the requests for each page.
struct LongDirectory
{
    explicit LongDirectory(int pages)
    {
        for (int p = 1; p <= pages; ++p) {
            QStringList names;
            for (int r = 1; r <= 5; ++r)
                names.append(QStringLiteral("Shop %1-%2").arg(p).arg(r));
            server.pages.insert("/p" + QByteArray::number(p),
                                directoryPage(names, p < pages ? QStringLiteral("/p%1").arg(p + 1) : QString()));
        }
        templatePath = writeTemplate(dir, server.url(QStringLiteral("/p1")));
    }
    QString output(const QString &name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    TestServer server;
    QString templatePath;
};

inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Directories on the test server for a list of start addresses: site s has
// `pages` pages of three records. Names repeat from site to site with other
// phone numbers, so rows with equal first columns come from different runs.
struct SiteList
{
    SiteList(int sites, int pages)
    {
        for (int s = 1; s <= sites; ++s) {
            for (int p = 1; p <= pages; ++p) {
                QByteArray html = "<!DOCTYPE html><html><head><meta charset=utf-8></head><body>";
                for (int r = 1; r <= 3; ++r)
                    html += "<div><h3 class=name>Shop " + QByteArray::number(p) + "-" + QByteArray::number(r)
                            + "</h3><p class=phone>+1 555 000 " + QByteArray::number(s) + "</p></div>";
                if (p < pages)
                    html += "<a class=next href=\"/s" + QByteArray::number(s) + "p" + QByteArray::number(p + 1)
                            + "\">Next</a>";
                server.pages.insert("/s" + QByteArray::number(s) + "p" + QByteArray::number(p),
                                    html + "</body></html>");
            }
            addresses.append(server.url(QStringLiteral("/s%1p1").arg(s)));
        }
        templatePath = writeTemplate(dir, addresses.first());
    }
    // Writes the list file with `lines` and returns its path.
    QString list(const QStringList &lines, const QString &name = QStringLiteral("urls.txt")) const
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write((lines.join(u'\n') + u'\n').toUtf8());
        return path;
    }
    QStringList run(const QString &listPath, const QString &out, const QStringList &more = {}) const
    {
        return QStringList{
                   QStringLiteral("--batch"),  templatePath, QStringLiteral("--urls"),       listPath,
                   QStringLiteral("--output"), out,          QStringLiteral("--page-pause"), QStringLiteral("0")}
               + more;
    }
    QString output(const QString &name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    TestServer server;
    QStringList addresses;
    QString templatePath;
};

} // namespace batchtest
