// The headless commands end to end: the program runs as a separate process on
// the example site and on pages a loopback server in this test serves.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLockFile>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include "batchsupport.h"

#include <functional>
#include <random>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

using namespace batchtest;

// Runs the example template in --batch mode over the three-page example site, then checks the CSV
// file and the progress lines on standard error.
TEST(Batch, CapturesTheExampleSite)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.csv"));
    // --url supplies the start address; run alone, this template names none
    // (UsageAndTemplateErrors expects "names no start address").
    const Outcome o = runProgram({QStringLiteral("--batch"), examples("directory.qxt"), QStringLiteral("--url"),
                                  examples("site/page1.html"), QStringLiteral("--output"), out});
    EXPECT_EQ(o.exitCode, 0);
    const QList<QByteArray> lines = csvLines(out);
    // Eleven rows from three pages: the progress lines show 4 rows after page 1 and 11 after page
    // 3, which added 4, so page 2 gave 3. Each expected row keeps the CR of its CRLF line end.
    ASSERT_EQ(lines.size(), 11);
    // Sorted by the first column; the phones on page 2 were revealed by script.
    EXPECT_EQ(lines.first(), "\"Anna's Bakery\",\"3 Mill Lane\",\"4102\",\"Springfield\",\"+1 555 234 5678\","
                             "\"orders@annas.test\",\"http://www.annas.test/shop\"\r");
    EXPECT_TRUE(lines.contains("\"Golden Dragon\",\"88 Market Square\",\"4101\",\"Springfield\",\"+1 555 789 0123\","
                               "\"table@goldendragon.test\",\"http://www.goldendragon.test/menu\"\r"));
    // Five lines: one per page, then the write summary, then the stop reason, which lastLine
    // returns.
    ASSERT_EQ(o.stderrLines.size(), 5) << o.stderrLines.join(u'\n').toStdString();
    EXPECT_TRUE(o.stderrLines[0].startsWith(QStringLiteral("Page 1: ")));
    EXPECT_TRUE(o.stderrLines[0].endsWith(QStringLiteral("4 records found, 4 rows added, 4 rows in all")));
    EXPECT_TRUE(o.stderrLines[2].endsWith(QStringLiteral("4 records found, 4 rows added, 11 rows in all")));
    // The write line comes after all page lines and before the stop reason.
    EXPECT_EQ(o.stderrLines[3], QStringLiteral("Wrote 11 rows to %1.").arg(out));
    EXPECT_EQ(o.lastLine(), QStringLiteral("Stopped: no next page matched after page 3."));
}

// Each case adds options to the same run. --no-auto stops after page 1 with 4 rows, and
// --max-pages 2 stops after page 2 with 4 + 3 = 7 rows.
TEST(Batch, PageLimits)
{
    struct Case
    {
        QStringList options;
        int rows;
        QString lastLine;
    };
    const Case cases[] = {
        {{QStringLiteral("--no-auto")}, 4, QStringLiteral("Stopped: one page captured (--no-auto).")},
        {{QStringLiteral("--max-pages"), QStringLiteral("2")},
         7,
         QStringLiteral("Stopped: the page limit of 2 pages was reached.")},
    };
    for (const Case &c : cases) {
        // A fresh temporary folder per case, so no case meets the output file of the case before
        // it.
        QTemporaryDir dir;
        const QString out = dir.filePath(QStringLiteral("out.csv"));
        const Outcome o
            = runProgram(QStringList{QStringLiteral("--batch"), examples("directory.qxt"), QStringLiteral("--url"),
                                     examples("site/page1.html"), QStringLiteral("--output"), out}
                         + c.options);
        EXPECT_EQ(o.exitCode, 0);
        EXPECT_EQ(csvLines(out).size(), c.rows);
        EXPECT_EQ(o.lastLine(), c.lastLine);
    }
}

// The server is given /1 only. The next link on /1 points at /2, which the server never answers,
// so with --timeout 2 the second page times out.
TEST(Batch, APageThatNeverLoadsKeepsTheRowsSoFar)
{
    TestServer server;
    server.pages.insert("/1", directoryPage({QStringLiteral("Alpha"), QStringLiteral("Beta")}, QStringLiteral("/2")));
    QTemporaryDir dir;
    const QString templatePath = writeTemplate(dir, server.url(QStringLiteral("/1")));
    const QString out = dir.filePath(QStringLiteral("out.csv"));
    const Outcome o = runProgram({QStringLiteral("--batch"), templatePath, QStringLiteral("--output"), out,
                                  QStringLiteral("--timeout"), QStringLiteral("2")});
    // Exit code 1 marks a run that stopped on a failure; the two rows of page 1 are still written.
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_EQ(csvLines(out).size(), 2);
    EXPECT_TRUE(o.lastLine().startsWith(QStringLiteral("Stopped: a page timed out."))) << o.lastLine().toStdString();
    EXPECT_TRUE(o.lastLine().contains(QStringLiteral("within 2 seconds"))) << o.lastLine().toStdString();
}

// An error page is not a page of results: the run stops, says why, keeps the
// rows of the pages before, and fails.
TEST(Batch, PagesThatFailToLoad)
{
    // Listening and then closing takes a loopback port that was just free and is now shut, so a
    // connection to it is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString refused = QStringLiteral("http://127.0.0.1:%1/gone").arg(closed.serverPort());
    closed.close();
    TestServer server;
    // rawAnswers are sent byte for byte. This lets the server give a real 404 and a 302 that
    // points back at itself, which the program gives up on as too many redirects.
    server.rawAnswers.insert("/missing", "HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: 9\r\n"
                                         "Connection: close\r\n\r\nnot found");
    server.rawAnswers.insert("/loop", "HTTP/1.1 302 Found\r\nLocation: /loop\r\nContent-Length: 0\r\n"
                                      "Connection: close\r\n\r\n");
    const struct
    {
        QString next;
        QString reason;
    } cases[] = {
        {server.url(QStringLiteral("/missing")), QStringLiteral("HTTP status 404")},
        {server.url(QStringLiteral("/loop")), QStringLiteral("too many redirects")},
        {refused, QStringLiteral("connection refused")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reason.toStdString());
        // Inserting /1 again for each case points its next link at that case's failing address.
        server.pages.insert("/1", directoryPage({QStringLiteral("Alpha"), QStringLiteral("Beta")}, c.next));
        QTemporaryDir dir;
        const QString out = dir.filePath(QStringLiteral("out.csv"));
        Outcome o = runProgram({QStringLiteral("--batch"), writeTemplate(dir, server.url(QStringLiteral("/1"))),
                                QStringLiteral("--output"), out, QStringLiteral("--timeout"), QStringLiteral("20")});
        EXPECT_EQ(o.exitCode, 1);
        EXPECT_EQ(csvLines(out).size(), 2);
        EXPECT_EQ(o.lastLine(), QStringLiteral("Stopped: page 2 did not load: %1 (%2)").arg(c.reason, c.next));

        // The first page too.
        o = runProgram({QStringLiteral("--batch"), writeTemplate(dir, c.next), QStringLiteral("--output"), out,
                        QStringLiteral("--restart")});
        EXPECT_EQ(o.exitCode, 1);
        EXPECT_EQ(o.lastLine(), QStringLiteral("Stopped: page 1 did not load: %1 (%2)").arg(c.reason, c.next));

        // The page text of an error page is not written either.
        const QString text = dir.filePath(QStringLiteral("page.txt"));
        // --page-text writes the text of a single page; for an error page the file must not be
        // created at all.
        o = runProgram({QStringLiteral("--page-text"), c.next, QStringLiteral("--output"), text});
        EXPECT_EQ(o.exitCode, 1);
        EXPECT_FALSE(QFile::exists(text));
        EXPECT_TRUE(o.lastLine().startsWith(QStringLiteral("Stopped: the page did not load: ") + c.reason))
            << o.lastLine().toStdString();
    }
}

// Every case serves a good /1 with two records and a different /2. --timeout 3 keeps the
// endless-script case short.
TEST(Batch, HostilePages)
{
    // Scripts that stand in for the DOM the program reads must change nothing.
    const QByteArray lying = "<script>Object.defineProperty(HTMLElement.prototype,'innerText',{get(){return 'LIE'}});"
                             "Element.prototype.getElementsByTagName=function(){return []};"
                             "Document.prototype.querySelectorAll=function(){return []};"
                             "Object.defineProperty(Element.prototype,'tagName',{get(){return 'X'}});</script>";
    struct Case
    {
        const char *name;
        QByteArray page2;
        int exitCode;
        int rows;
        QString lastLineStart;
    };
    // Expected rows: 2 from page 1 plus Gamma gives 3, exit 0, because the DOM redefinitions on
    // page 2 change nothing read. A page whose script never ends times out, leaving 2 rows and
    // exit 1. A next link back to /1 is stopped as a repeat, with 2 rows and exit 0.
    const Case cases[] = {
        {"a page that redefines the DOM",
         directoryPage({QStringLiteral("Gamma")}, QString()).replace("<body>", "<body>" + lying), 0, 3,
         QStringLiteral("Stopped: no next page matched after page 2.")},
        {"a script that never ends", "<html><body><h3 class=name>Delta</h3><script>for(;;){}</script></body></html>", 1,
         2, QStringLiteral("Stopped: a page timed out.")},
        {"a next link back to the first page",
         directoryPage({QStringLiteral("Alpha"), QStringLiteral("Beta")}, QStringLiteral("/1")), 0, 2,
         QStringLiteral("Stopped: the next page repeats a page already captured in this run")},
    };
    for (const Case &c : cases) {
        TestServer server;
        server.pages.insert("/1",
                            directoryPage({QStringLiteral("Alpha"), QStringLiteral("Beta")}, QStringLiteral("/2")));
        server.pages.insert("/2", c.page2);
        QTemporaryDir dir;
        const QString out = dir.filePath(QStringLiteral("out.csv"));
        const Outcome o
            = runProgram({QStringLiteral("--batch"), writeTemplate(dir, server.url(QStringLiteral("/1"))),
                          QStringLiteral("--output"), out, QStringLiteral("--timeout"), QStringLiteral("3")});
        EXPECT_EQ(o.exitCode, c.exitCode) << c.name;
        EXPECT_EQ(csvLines(out).size(), c.rows) << c.name;
        EXPECT_TRUE(o.lastLine().startsWith(c.lastLineStart)) << c.name << ": " << o.lastLine().toStdString();
    }
}

TEST(Batch, AHugePageIsCaptured)
{
    // 40,000 records of five elements each: about 200,000 elements.
    QByteArray html = "<!DOCTYPE html><html><head><meta charset=utf-8></head><body>";
    // Each record takes just under 100 bytes, so 40,000 of them come to roughly 4 MB; reserving 6
    // MB keeps the array from regrowing during the loop.
    html.reserve(6'000'000);
    for (int i = 0; i < 40'000; ++i)
        html += "<div><h3 class=name>Shop " + QByteArray::number(i) + "</h3><p class=phone>+1 555 "
                + QByteArray::number(100000 + i) + "</p><p>x</p><p>y</p></div>";
    html += "</body></html>";
    TestServer server;
    server.pages.insert("/1", html);
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.csv"));
    const Outcome o = runProgram({QStringLiteral("--batch"), writeTemplate(dir, server.url(QStringLiteral("/1"))),
                                  QStringLiteral("--output"), out},
                                 300'000);
    EXPECT_EQ(o.exitCode, 0) << o.lastLine().toStdString();
    EXPECT_EQ(csvLines(out).size(), 40'000);
    // The largest process of the run (the program or one of the engine's)
    // stays well within a desktop machine's memory.
    rusage usage{};
    // RUSAGE_CHILDREN gives the peak resident size of the largest waited-for child or descendant,
    // in kilobytes on Linux. It also counts children that earlier tests in this process waited
    // for.
    getrusage(RUSAGE_CHILDREN, &usage);
    EXPECT_LT(usage.ru_maxrss, 1'500'000) << "peak resident kilobytes";
}

// Three templates are written first: negative sets FieldCount to -1, broken has a field pattern
// with an unclosed parenthesis, and prying starts at a local file outside the template's folder.
TEST(Batch, UsageAndTemplateErrors)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.csv"));
    const QString negative = dir.filePath(QStringLiteral("negative.qxt"));
    QFile n(negative);
    ASSERT_TRUE(n.open(QIODevice::WriteOnly));
    n.write("[Fields]\r\nFieldCount=-1\r\n");
    n.close();
    const QString broken = dir.filePath(QStringLiteral("broken.qxt"));
    QFile b(broken);
    ASSERT_TRUE(b.open(QIODevice::WriteOnly));
    b.write("[Fields]\r\nFieldCount=2\r\n0=H3name\r\n1=Pphone(\r\n");
    b.close();
    const QString prying = dir.filePath(QStringLiteral("prying.qxt"));
    QFile p(prying);
    ASSERT_TRUE(p.open(QIODevice::WriteOnly));
    p.write("[Fields]\r\nFieldCount=1\r\n0=H3name\r\n[WebSource]\r\nURL=file:///etc/passwd\r\n");
    p.close();
    struct Case
    {
        QStringList arguments;
        QString firstLineStart;
    };
    const QString tmpl = examples("directory.qxt");
    // The cases cover missing options, options that need a partner option, bad values, templates
    // that fail to load or compile, start addresses the program refuses, and an unknown option.
    // "--engine=auto" shows the name=value form being accepted.
    const Case cases[] = {
        {{QStringLiteral("--batch"), tmpl}, QStringLiteral("--output FILE is required.")},
        {{QStringLiteral("--batch"), tmpl, QStringLiteral("--output"), out, QStringLiteral("--detail-sample"),
          QStringLiteral("5")},
         QStringLiteral("--detail-sample works with --check only")},
        {{QStringLiteral("--batch"), tmpl, QStringLiteral("--output"), out, QStringLiteral("--engine"),
          QStringLiteral("chrome")},
         QStringLiteral("--engine takes browser, http or auto, not \"chrome\".")},
        {{QStringLiteral("--batch"), tmpl, QStringLiteral("--output"), out, QStringLiteral("--recheck"),
          QStringLiteral("5")},
         QStringLiteral("--recheck works with --engine auto only.")},
        {{QStringLiteral("--batch"), tmpl, QStringLiteral("--output"), out, QStringLiteral("--engine=auto"),
          QStringLiteral("--recheck"), QStringLiteral("0")},
         QStringLiteral("--recheck needs at least 1.")},
        {{QStringLiteral("--batch"), dir.filePath(QStringLiteral("none.qxt")), QStringLiteral("--output"), out},
         QStringLiteral("Can't load ")},
        {{QStringLiteral("--batch"), negative, QStringLiteral("--output"), out, QStringLiteral("--url"),
          examples("site/page1.html")},
         negative + QStringLiteral(": ")},
        // A pattern that does not compile is named before any page loads.
        {{QStringLiteral("--batch"), broken, QStringLiteral("--output"), out, QStringLiteral("--url"),
          examples("site/page1.html")},
         broken + QStringLiteral(": Field 1 ([Fields] 1): the pattern does not compile")},
        {{QStringLiteral("--batch"), tmpl, QStringLiteral("--output"), out},
         tmpl + QStringLiteral(" names no start address")},
        // A template may open local files only in its own folder.
        {{QStringLiteral("--batch"), prying, QStringLiteral("--output"), out},
         QStringLiteral(
             "Refusing to open \"file:///etc/passwd\": a template may only open local files in its own folder.")},
        {{QStringLiteral("--batch"), tmpl, QStringLiteral("--output"), out, QStringLiteral("--url"),
          QStringLiteral("javascript:alert(1)")},
         QStringLiteral("Refusing to open \"javascript:alert(1)\"")},
        {{QStringLiteral("--batch"), tmpl, QStringLiteral("--output"), out, QStringLiteral("--url"),
          QStringLiteral("data:text/html,<h3 class=name>x</h3>")},
         QStringLiteral("Refusing to open ")},
        {{QStringLiteral("--batch"), tmpl, QStringLiteral("--output"), out, QStringLiteral("--timeout"),
          QStringLiteral("soon")},
         QStringLiteral("--timeout needs a whole number")},
        {{QStringLiteral("--batch"), tmpl, QStringLiteral("--output"), out, QStringLiteral("--timeout"),
          QStringLiteral("0")},
         QStringLiteral("--timeout needs at least 1 second")},
        {{QStringLiteral("--batch"), tmpl, QStringLiteral("--output"), QStringLiteral("-"), QStringLiteral("--format"),
          QStringLiteral("xlsx")},
         QStringLiteral("--format xlsx needs an output file")},
        {{QStringLiteral("--bogus")}, QStringLiteral("Unknown option 'bogus'.")},
    };
    // Every case must exit with 2 before writing anything; only the first line of standard error
    // is compared.
    for (const Case &c : cases) {
        const Outcome o = runProgram(c.arguments);
        EXPECT_EQ(o.exitCode, 2) << c.arguments.join(u' ').toStdString();
        ASSERT_FALSE(o.stderrLines.isEmpty());
        EXPECT_TRUE(o.stderrLines.first().startsWith(c.firstLineStart)) << o.stderrLines.first().toStdString();
        // out is shared by all cases, so a single case that wrote it would make this check fail
        // for that case and every later one.
        EXPECT_FALSE(QFile::exists(out));
    }
}

// The page text starts with a "Key?" line and then holds one line per element, with a label such
// as "H3name" for an h3 of class name. Lines end in CRLF and the text is UTF-8, where ö is C3 B6.
TEST(Batch, PageTextHelpAndVersion)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("page.txt"));
    Outcome o
        = runProgram({QStringLiteral("--page-text"), examples("site/page3.html"), QStringLiteral("--output"), out});
    EXPECT_EQ(o.exitCode, 0);
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.startsWith("Key?\r\nH1: Springfield Business Directory\r\n")) << text.left(80).toStdString();
    EXPECT_TRUE(text.contains("\r\nH3name: K\xC3\xB6nigs Deli\r\n"));
    EXPECT_TRUE(text.endsWith("\r\n"));

    QProcess version;
    version.start(QStringLiteral(HARVEXA_PROGRAM), {QStringLiteral("--version")});
    ASSERT_TRUE(version.waitForFinished(30'000));
    EXPECT_EQ(version.readAllStandardOutput(), "Harvexa 2.0.6\n");

    QProcess help;
    help.start(QStringLiteral(HARVEXA_PROGRAM), {QStringLiteral("--help")});
    ASSERT_TRUE(help.waitForFinished(30'000));
    const QString helpText = QString::fromUtf8(help.readAllStandardOutput());
    // An option missing from the help text fails with the option named in the message.
    for (const char *option :
         {"--batch", "--page-text", "--propose", "--force", "--output", "--url", "--no-auto", "--max-pages",
          "--timeout", "--settle", "--check", "--page-text-file", "--help", "--version"})
        EXPECT_TRUE(helpText.contains(QLatin1String(option))) << option;
}

// --check: what a template captures from one page, as text and as JSON.

namespace {

// Standard output is kept as bytes for JSON parsing, standard error as text. exitCode stays -1
// when the program crashes or is killed.
struct Printed
{
    int exitCode = -1;
    QByteArray out;
    QString err;
};

// Unlike runProgram, this keeps standard output, where --check prints its report. A run longer
// than two minutes is killed and recorded as a test failure.
Printed runPrinting(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(HARVEXA_PROGRAM), arguments);
    if (!process.waitForFinished(120'000)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "the program did not end";
        return {};
    }
    // A crash gives -1, since QProcess's exit code says nothing useful for a process that did not
    // exit normally.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
            QString::fromUtf8(process.readAllStandardError())};
}

// What the schema requires and allows of a value: its "required" members,
// "type", "enum", "properties", "items", "allOf", "oneOf" and local "$ref"s.
void expectMatches(const QJsonValue &value, const QJsonObject &schema, const QJsonObject &root, const QString &at)
{
    // A $ref is resolved by its last path segment within root's $defs, and the referenced schema
    // then takes the place of the referring one.
    if (schema.contains(u"$ref")) {
        const QString name = schema.value(u"$ref").toString().section(u'/', -1);
        return expectMatches(value, root.value(u"$defs").toObject().value(name).toObject(), root, at);
    }
    const auto typeName = [](const QJsonValue &v) -> QString {
        switch (v.type()) {
        case QJsonValue::Null:
            return QStringLiteral("null");
        case QJsonValue::Bool:
            return QStringLiteral("boolean");
        case QJsonValue::Double:
            // JSON numbers arrive as doubles; a whole value such as 4.0 reports as "integer", so a
            // schema asking for integer counts accepts them.
            return v.toDouble() == double(qint64(v.toDouble())) ? QStringLiteral("integer") : QStringLiteral("number");
        case QJsonValue::String:
            return QStringLiteral("string");
        case QJsonValue::Array:
            return QStringLiteral("array");
        case QJsonValue::Object:
            return QStringLiteral("object");
        default:
            return QString();
        }
    };
    if (schema.contains(u"type")) {
        const QJsonValue type = schema.value(u"type");
        // type may be a single name or an array of names; either way it becomes a list whose
        // membership is tested.
        const QVariantList types = type.isArray() ? type.toArray().toVariantList() : QVariantList{type.toVariant()};
        EXPECT_TRUE(types.contains(typeName(value))) << at.toStdString() << " is " << typeName(value).toStdString();
    }
    if (schema.contains(u"enum")) {
        EXPECT_TRUE(schema.value(u"enum").toArray().contains(value)) << at.toStdString();
    }
    for (const QJsonValue &part : schema.value(u"allOf").toArray())
        expectMatches(value, part.toObject(), root, at);
    if (schema.contains(u"oneOf")) {
        const QJsonArray choices = schema.value(u"oneOf").toArray();
        // oneOf is not tried branch by branch: a null value is checked against the first choice
        // and anything else against the last, so these schemas must list the null choice first.
        const QJsonObject chosen = value.isNull() ? choices.first().toObject() : choices.last().toObject();
        expectMatches(value, chosen, root, at);
    }
    // A non-object value gives an empty object here, so any required members are reported missing
    // and properties are skipped.
    const QJsonObject object = value.toObject();
    for (const QJsonValue &name : schema.value(u"required").toArray())
        EXPECT_TRUE(object.contains(name.toString())) << at.toStdString() << " lacks " << name.toString().toStdString();
    const QJsonObject properties = schema.value(u"properties").toObject();
    for (auto it = properties.begin(); it != properties.end(); ++it) {
        // Only members the value has are checked further; a missing member is caught by required,
        // and the path grows as in "report.nextPage".
        if (object.contains(it.key()))
            expectMatches(object.value(it.key()), it.value().toObject(), root, at + u'.' + it.key());
    }
    if (schema.contains(u"items")) {
        const QJsonArray items = value.toArray();
        // Array items get paths such as "report.records[0]" in failure messages.
        for (qsizetype i = 0; i < items.size(); ++i)
            expectMatches(items[i], schema.value(u"items").toObject(), root, at + QStringLiteral("[%1]").arg(i));
    }
}

QJsonObject checkSchema()
{
    // HARVEXA_CHECK_SCHEMA is a path fixed when the test is built.
    QFile file(QStringLiteral(HARVEXA_CHECK_SCHEMA));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    // If the file cannot be read, the failed EXPECT is recorded and an empty schema is returned,
    // against which expectMatches checks nothing.
    return QJsonDocument::fromJson(file.readAll()).object();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // An ASSERT in a void helper returns from the helper only; the calling test carries on after
    // the failure.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

// The example page, live: every record's fields, the next link, and the JSON
// that the schema describes.
TEST(Check, LivePageAsTextAndJson)
{
    // The same arguments run twice, once for the text report and once with --format json added.
    const QStringList check
        = {QStringLiteral("--check"), examples("directory.qxt"), QStringLiteral("--url"), examples("site/page1.html")};
    const Printed text = runPrinting(check);
    EXPECT_EQ(text.exitCode, 0) << text.err.toStdString();
    const QString report = QString::fromUtf8(text.out);
    // Each fragment comes from a different part of the text report: a record heading, field lines
    // with index and label, the record and row counts, and the next-page line.
    for (const char *line : {"Record 4\n", "  0 H3name: Blue Cafe\n", "  2 Pcity: 4100 | Springfield\n",
                             "4 records, 4 of them rows.\n", "Next page: would click A.next \"Next \u00bb\""})
        EXPECT_TRUE(report.contains(QString::fromUtf8(line))) << line << "\n" << report.toStdString();

    const Printed json = runPrinting(check + QStringList{QStringLiteral("--format"), QStringLiteral("json")});
    EXPECT_EQ(json.exitCode, 0) << json.err.toStdString();
    QJsonParseError error;
    const QJsonObject object = QJsonDocument::fromJson(json.out, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << json.out.toStdString();
    const QJsonObject schema = checkSchema();
    // The whole report is walked against the schema; failure paths start at "report".
    expectMatches(object, schema, schema, QStringLiteral("report"));
    EXPECT_EQ(object.value(u"rows").toInt(), 4);
    EXPECT_TRUE(object.value(u"live").toBool());
    const QJsonObject next = object.value(u"nextPage").toObject();
    EXPECT_TRUE(next.value(u"found").toBool());
    // The href ends with page2.html, so the next link was found on the live page 1.
    EXPECT_TRUE(next.value(u"element").toObject().value(u"href").toString().endsWith(u"page2.html"));
}

// --check reads a record's detail page as a capture from the same start
// would: a local file outside the template's folder is refused, not shown.
TEST(Check, DetailPagesOpenOnlyTheLocalFilesACaptureMay)
{
    // Layout: secret.html sits in the temporary folder; tpl/ holds the template, own.html and
    // list.html, whose second record links to ../secret.html, one folder above the template.
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("tpl")));
    writeFile(dir.filePath(QStringLiteral("secret.html")),
              "<html><body><p class=address>SECRET-LOCAL-FILE</p></body></html>");
    writeFile(dir.filePath(QStringLiteral("tpl/own.html")),
              "<html><body><p class=address>Own Street 1</p></body></html>");
    writeFile(dir.filePath(QStringLiteral("tpl/list.html")),
              "<html><body><h3 class=name>Inside</h3><a class=more href=\"own.html\">more</a>"
              "<h3 class=name>Outside</h3><a class=more href=\"../secret.html\">more</a></body></html>");
    const QString tpl = dir.filePath(QStringLiteral("tpl/t.qxt"));
    // One list field plus a detail-page link rule with one detail field, so each record's detail
    // page is read for its address paragraph.
    writeFile(tpl, "[Fields]\nFieldCount=1\n0=H3name\n[DetailPage]\nLink=AmoreOH\nFieldCount=1\n"
                   "[DetailFields]\n0=Paddress\n");
    const Printed check = runPrinting(
        {QStringLiteral("--check"), tpl, QStringLiteral("--url"), dir.filePath(QStringLiteral("tpl/list.html"))});
    const QString report = QString::fromUtf8(check.out);
    EXPECT_TRUE(report.contains(QStringLiteral("Own Street 1"))) << report.toStdString();
    EXPECT_FALSE(report.contains(QStringLiteral("SECRET-LOCAL-FILE"))) << report.toStdString();
    // The refused page says so once, not as a label missing from it.
    EXPECT_TRUE(report.contains(QStringLiteral("  did not load: "))) << report.toStdString();
    EXPECT_FALSE(report.contains(QStringLiteral("not in the detail page"))) << report.toStdString();
}

// Offline from a page text file: reasons, duplicates, and the exit codes.
TEST(Check, PageTextFileReasonsAndExitCodes)
{
    // The page text holds the same record twice, so the second is reported as a duplicate of
    // record 1 on the same page, and only one row counts.
    QTemporaryDir dir;
    const QString page = dir.filePath(QStringLiteral("page.txt"));
    writeFile(page, "Key?\r\nH3name: Blue Cafe\r\nPcity: Springfield\r\nH3name: Blue Cafe\r\nPcity: Springfield\r\n");
    const QString good = dir.filePath(QStringLiteral("good.qxt"));
    // good asks for three fields: the name and city labels are in the page and the phone label is
    // not. Field 1 has a formula that the test expects not to match.
    writeFile(good, "[Fields]\nFieldCount=3\n0=H3name\n1=Pcity\n2=Pphone\n[Formulas]\n1={0000} {*}\n");
    const QString none = dir.filePath(QStringLiteral("none.qxt"));
    writeFile(none, "[Fields]\nFieldCount=1\n0=H4name\n");
    const QString broken = dir.filePath(QStringLiteral("broken.qxt"));
    writeFile(broken, "[Fields]\nFieldCount=1\n0=H3(name\n");

    const Printed json = runPrinting({QStringLiteral("--check"), good, QStringLiteral("--page-text-file"), page,
                                      QStringLiteral("--format"), QStringLiteral("json")});
    EXPECT_EQ(json.exitCode, 0) << json.err.toStdString();
    const QJsonObject object = QJsonDocument::fromJson(json.out).object();
    const QJsonObject schema = checkSchema();
    expectMatches(object, schema, schema, QStringLiteral("report"));
    const QJsonArray records = object.value(u"records").toArray();
    ASSERT_EQ(records.size(), 2);
    const QJsonArray fields = records[0].toObject().value(u"fields").toArray();
    EXPECT_EQ(fields[1].toObject().value(u"reason").toString(), QStringLiteral("formula-no-match"));
    EXPECT_EQ(fields[2].toObject().value(u"reason").toString(), QStringLiteral("label-not-found"));
    EXPECT_EQ(records[1].toObject().value(u"duplicate").toString(), QStringLiteral("page"));
    EXPECT_EQ(records[1].toObject().value(u"duplicateOf").toInt(), 1);
    EXPECT_EQ(object.value(u"rows").toInt(), 1);
    EXPECT_EQ(object.value(u"nextPage").toObject().value(u"reason").toString(), QStringLiteral("no-next-page-rule"));

    struct Case
    {
        const char *name;
        QStringList arguments;
        int exitCode;
        QString says; // in stdout for 0 and 1, in stderr for 2
    };
    const QString file = QStringLiteral("--page-text-file");
    const std::vector<Case> cases = {
        {"no record",
         {none, file, page},
         1,
         QStringLiteral("No records: Field 0's label \"H4name\" is not in the page")},
        {"a pattern that does not compile", {broken, file, page}, 2, QStringLiteral("does not compile at offset")},
        {"no such template",
         {dir.filePath(QStringLiteral("missing.qxt")), file, page},
         2,
         QStringLiteral("Can't load")},
        {"no page", {good}, 2, QStringLiteral("either --url URL or --page-text-file FILE")},
        {"two pages",
         {good, file, page, QStringLiteral("--url"), examples("site/page1.html")},
         2,
         QStringLiteral("either --url URL or --page-text-file FILE")},
        {"an unknown format",
         {good, file, page, QStringLiteral("--format"), QStringLiteral("xml")},
         2,
         QStringLiteral("--check writes text or json")},
        {"an unreadable page text",
         {good, file, dir.filePath(QStringLiteral("missing.txt"))},
         2,
         QStringLiteral("Can't read the page text")},
    };
    // Exit 1 means the template ran but captured nothing; exit 2 marks arguments, templates or
    // files the run cannot use.
    for (const Case &c : cases) {
        const Printed p = runPrinting(QStringList{QStringLiteral("--check")} + c.arguments);
        EXPECT_EQ(p.exitCode, c.exitCode) << c.name << ": " << p.err.toStdString();
        const QString said = c.exitCode == 2 ? p.err : QString::fromUtf8(p.out);
        EXPECT_TRUE(said.contains(c.says)) << c.name << ": " << said.toStdString();
    }
    // --page-text-file belongs to --check; given to --batch, it must at least produce an error
    // message.
    EXPECT_FALSE(runPrinting({QStringLiteral("--batch"), good, QStringLiteral("--output"),
                              dir.filePath(QStringLiteral("o.csv")), file, page})
                     .err.isEmpty());
}

// A scheduler's signal ends the run after the step in progress: the rows so
// far are written, the last line says why, the exit code is 128 + the signal,
// and the journal stays for --resume, which finishes the run.
TEST(Batch, SignalsSaveTheRowsSoFar)
{
    // Each signal gets a fresh 30-page site, because the resume at the end completes the output
    // and removes its journal.
    for (int number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(number);
        LongDirectory site(30);
        const QString out = site.output(QStringLiteral("out.csv"));
        // The callback sees each standard-error line as it appears; signalling when page 3 is
        // reported lets the run end after the step in progress, so at least three pages are in.
        const Outcome o = runWatching({QStringLiteral("--batch"), site.templatePath, QStringLiteral("--output"), out},
                                      [number](QProcess &process, const QString &line) {
            if (line.startsWith(QStringLiteral("Page 3:")))
                ::kill(pid_t(process.processId()), number);
        });
        // For example, SIGTERM is 15, so the expected exit code is 143.
        EXPECT_EQ(o.exitCode, 128 + number);
        const QString name = number == SIGINT    ? QStringLiteral("SIGINT")
                             : number == SIGTERM ? QStringLiteral("SIGTERM")
                                                 : QStringLiteral("SIGHUP");
        ASSERT_TRUE(o.lastLine().startsWith(QStringLiteral("Stopped: interrupted by %1 after page ").arg(name)))
            << o.lastLine().toStdString();
        // The last word of the stop line is the page count: "... after page 4" gives 4. Each page
        // of the site holds five rows.
        const int pages = o.lastLine().section(u' ', -1).toInt();
        EXPECT_GE(pages, 3);
        EXPECT_EQ(csvLines(out).size(), 5 * pages);
        EXPECT_TRUE(QFile::exists(out + QStringLiteral(".journal")));
        const Outcome resumed
            = runProgram({QStringLiteral("--batch"), site.templatePath, QStringLiteral("--output"), out,
                          QStringLiteral("--resume"), QStringLiteral("--page-pause"), QStringLiteral("0")});
        // The resumed run picks up from the journal: the output then holds all 150 rows, and the
        // journal is removed.
        EXPECT_EQ(resumed.exitCode, 0) << resumed.lastLine().toStdString();
        EXPECT_EQ(csvLines(out).size(), 5 * 30);
        EXPECT_FALSE(QFile::exists(out + QStringLiteral(".journal")));
    }
}

// Killed outright at some page and resumed, a run writes exactly what an
// uninterrupted run writes, and reads again at most the page it was on.
TEST(Batch, KilledThenResumedEqualsAnUninterruptedRun)
{
    // An uninterrupted run gives the reference bytes: 50 pages of five rows.
    LongDirectory site(50);
    const QString whole = site.output(QStringLiteral("whole.csv"));
    ASSERT_EQ(runProgram({QStringLiteral("--batch"), site.templatePath, QStringLiteral("--output"), whole}).exitCode,
              0);
    const QByteArray expected = fileBytes(whole);
    ASSERT_EQ(csvLines(whole).size(), 250);

    // Request counts are cleared, so only the killed and the resumed runs are counted below.
    site.server.requests.clear();
    const QString out = site.output(QStringLiteral("out.csv"));
    // A page drawn from a fixed seed: a failure comes again as it came.
    std::mt19937 random(516);
    // random() % 30 is 0 to 29, so killAt falls between 7 and 36; the fixed seed makes it the same
    // page on every run.
    const int killAt = 7 + int(random() % 30);
    SCOPED_TRACE(killAt);
    const Outcome killed = runWatching({QStringLiteral("--batch"), site.templatePath, QStringLiteral("--output"), out},
                                       [killAt](QProcess &process, const QString &line) {
        // SIGKILL cannot be caught. The output file must not exist yet, and only the journal is
        // left to resume from.
        if (line.startsWith(QStringLiteral("Page %1:").arg(killAt)))
            ::kill(pid_t(process.processId()), SIGKILL);
    });
    EXPECT_EQ(killed.exitCode, -1);
    EXPECT_FALSE(QFile::exists(out));
    ASSERT_TRUE(QFile::exists(out + QStringLiteral(".journal")));

    // Without --resume the journal is not overwritten.
    const Outcome refused = runProgram({QStringLiteral("--batch"), site.templatePath, QStringLiteral("--output"), out});
    // Exit 2, and the message names both --resume and --restart as the ways to go on.
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(refused.stderrLines.join(u' ').contains(QStringLiteral("--resume")))
        << refused.lastLine().toStdString();
    EXPECT_TRUE(refused.stderrLines.join(u' ').contains(QStringLiteral("--restart")));

    const Outcome resumed = runProgram(
        {QStringLiteral("--batch"), site.templatePath, QStringLiteral("--output"), out, QStringLiteral("--resume")});
    EXPECT_EQ(resumed.exitCode, 0) << resumed.lastLine().toStdString();
    // Byte equality covers row content and order, so the resume must neither repeat nor drop rows
    // around the kill.
    EXPECT_EQ(fileBytes(out), expected);
    EXPECT_FALSE(QFile::exists(out + QStringLiteral(".journal")));
    // Pages before the one it was killed on were read once; that one at most twice.
    for (int p = 1; p < killAt; ++p)
        EXPECT_EQ(site.server.requests.value("/p" + QByteArray::number(p)), 1) << "page " << p;
    // The page being read at the kill may be read once more on resume, but no more.
    EXPECT_LE(site.server.requests.value("/p" + QByteArray::number(killAt)), 2);
}

// A database output takes each page as it is captured: killed at page 5, the
// table already holds the pages before it; resumed, the run completes it; a
// second harvest of the same directory adds nothing and says so.
TEST(Batch, DatabaseOutputGrowsPageByPage)
{
    // Twelve pages of five rows, written to a database file whose table t is counted with the
    // sqlite3 command-line tool.
    LongDirectory site(12);
    const QString db = site.output(QStringLiteral("harvest.sqlite"));
    // If the tool, the file or the table is missing, the output is empty and toInt gives 0.
    const auto rowsIn = [&db] {
        QProcess sqlite;
        sqlite.start(QStringLiteral("sqlite3"), {db, QStringLiteral("SELECT count(*) FROM t")});
        sqlite.waitForFinished(30'000);
        return sqlite.readAllStandardOutput().trimmed().toInt();
    };
    const QStringList run{QStringLiteral("--batch"), site.templatePath, QStringLiteral("--output"), db};
    const Outcome killed = runWatching(run, [](QProcess &process, const QString &line) {
        if (line.startsWith(QStringLiteral("Page 5:")))
            ::kill(pid_t(process.processId()), SIGKILL);
    });
    EXPECT_EQ(killed.exitCode, -1);
    // 25 is five pages of five rows: page 5's rows are already in the table when its progress line
    // is printed.
    EXPECT_GE(rowsIn(), 25);

    const Outcome resumed = runProgram(run + QStringList{QStringLiteral("--resume")});
    EXPECT_EQ(resumed.exitCode, 0) << resumed.lastLine().toStdString();
    EXPECT_EQ(rowsIn(), 60);

    // The same run without --resume reports 0 new rows and 60 already present; rows the table
    // holds are not added twice.
    const Outcome again = runProgram(run);
    EXPECT_EQ(again.exitCode, 0) << again.lastLine().toStdString();
    EXPECT_TRUE(again.stderrLines.contains(QStringLiteral("0 new rows in table t, 60 already present.")))
        << again.stderrLines.join(u'\n').toStdString();
    EXPECT_EQ(rowsIn(), 60);
}

// Outputs that a file must not replace are refused before any page loads.
TEST(Batch, OutputRefusals)
{
    LongDirectory site(1);
    const QString fifo = site.output(QStringLiteral("fifo"));
    // mkfifo makes a named pipe, one of the outputs that is not a regular file.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const struct
    {
        QString output;
        QString reason;
    } cases[] = {
        {site.dir.path(), QStringLiteral("it is a folder")},
        {QStringLiteral("/dev/null"), QStringLiteral("it is not a regular file")},
        {fifo, QStringLiteral("it is not a regular file")},
        {site.templatePath, QStringLiteral("it is the template itself")},
        {site.output(QStringLiteral("no/such/out.csv")), QStringLiteral("does not exist")},
    };
    for (const auto &c : cases) {
        const Outcome o
            = runProgram({QStringLiteral("--batch"), site.templatePath, QStringLiteral("--output"), c.output});
        EXPECT_EQ(o.exitCode, 2) << c.output.toStdString();
        EXPECT_TRUE(o.stderrLines.value(0).startsWith(QStringLiteral("Refusing to write to %1: ").arg(c.output)))
            << o.stderrLines.value(0).toStdString();
        EXPECT_TRUE(o.stderrLines.value(0).contains(c.reason)) << o.stderrLines.value(0).toStdString();
        // No case may reach the server, so outputs are checked before any page is loaded.
        EXPECT_TRUE(site.server.requests.isEmpty());
    }
    QFileInfo tmpl(site.templatePath);
    // The case that names the template as output must leave the template intact, still opening
    // with its [Fields] header.
    EXPECT_TRUE(fileBytes(site.templatePath).startsWith("[Fields]"));
}

// A second run on the same output is refused while the first holds it; the
// CSV of a run can go to standard output.
TEST(Batch, OneRunPerOutputAndStandardOutput)
{
    LongDirectory site(3);
    const QString out = site.output(QStringLiteral("out.csv"));
    // A lock file at out + ".lock" stands for a first run holding the output; tryLock(0) gives up
    // at once instead of waiting.
    QLockFile held(out + QStringLiteral(".lock"));
    ASSERT_TRUE(held.tryLock(0));
    const Outcome second = runProgram({QStringLiteral("--batch"), site.templatePath, QStringLiteral("--output"), out});
    EXPECT_EQ(second.exitCode, 2);
    EXPECT_TRUE(second.stderrLines.value(0).startsWith(QStringLiteral("Another run is writing %1").arg(out)));
    held.unlock();

    QProcess process;
    process.start(QStringLiteral(HARVEXA_PROGRAM),
                  {QStringLiteral("--batch"), site.templatePath, QStringLiteral("--output"), QStringLiteral("-")});
    // An event loop waits for the process with no time limit.
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(process.exitCode(), 0);
    const QByteArray csv = process.readAllStandardOutput();
    // Standard output starts with the UTF-8 byte order mark EF BB BF, then the first row in CRLF
    // form.
    EXPECT_TRUE(csv.startsWith("\xEF\xBB\xBF\"Shop 1-1\",\"+1 555 000 1111\"\r\n")) << csv.left(60).toStdString();
    // Three pages of five rows give 15 line feeds.
    EXPECT_EQ(csv.count('\n'), 15);
}

// The cleaners a user turns on: one business printed two ways is one row, a
// formula reaches the spreadsheet as text, an address that is no address is
// emptied and counted.
TEST(Batch, CleanerValues)
{
    // The two Blue Cafe records differ only in how the phone is written. With --phone-region us
    // both become +15551234567 and merge into one row. The third record tests --csv-safe and
    // --valid-emails.
    TestServer server;
    server.pages.insert(
        "/1",
        "<!DOCTYPE html><meta charset=utf-8>"
        "<div><h3 class=name>Blue Cafe</h3><p class=phone>(555) 123-4567</p><p class=mail>info@blue.test</p></div>"
        "<div><h3 class=name>Blue Cafe</h3><p class=phone>+1 555 123 4567</p><p class=mail>info@blue.test</p></div>"
        "<div><h3 class=name>=HYPERLINK(\"x\")</h3><p class=phone>-12</p><p class=mail>at@@example</p></div>");
    QTemporaryDir dir;
    const QString tmpl = dir.filePath(QStringLiteral("t.qxt"));
    QFile t(tmpl);
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    // The template's [Phones] and [Emails] sections name fields 1 and 2, the phone and e-mail
    // columns the cleaners act on.
    t.write("[Fields]\r\nFieldCount=3\r\n0=H3name\r\n1=Pphone\r\n2=Pmail\r\n[Phones]\r\n1=1\r\n[Emails]\r\n2=1\r\n");
    t.close();
    const QString out = dir.filePath(QStringLiteral("out.csv"));
    const Outcome o
        = runProgram({QStringLiteral("--batch"), tmpl, QStringLiteral("--url"), server.url(QStringLiteral("/1")),
                      QStringLiteral("--output"), out, QStringLiteral("--phone-region"), QStringLiteral("us"),
                      QStringLiteral("--csv-safe"), QStringLiteral("--valid-emails")});
    EXPECT_EQ(o.exitCode, 0) << o.lastLine().toStdString();
    // The formula-like name gains a leading apostrophe, "-12" in the phone column stays as
    // written, and "at@@example" is emptied. The apostrophe row sorts before "Blue Cafe".
    EXPECT_EQ(csvLines(out), (QList<QByteArray>{"\"'=HYPERLINK(\"\"x\"\")\",\"-12\",\"\"\r",
                                                "\"Blue Cafe\",\"+15551234567\",\"info@blue.test\"\r"}));
    EXPECT_TRUE(
        o.stderrLines.contains(QStringLiteral("1 e-mail values were not valid addresses and were left empty.")));

    // An unknown region code is a usage error, exit 2.
    const Outcome bad = runProgram({QStringLiteral("--batch"), tmpl, QStringLiteral("--output"), out,
                                    QStringLiteral("--phone-region"), QStringLiteral("XX")});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_TRUE(bad.stderrLines.value(0).startsWith(QStringLiteral("--phone-region needs a two-letter region code")));
}

// Every run of a list feeds one output, and however many run at a time, the
// file is the same byte for byte.
TEST(BatchList, JobsWriteTheSameBytes)
{
    // Four directories of three pages each, with three rows per page, as the 4 * 3 * 3 count
    // shows.
    SiteList sites(4, 3);
    // The list file starts with a comment line and a blank line, both of which the run must skip.
    const QString listPath = sites.list(QStringList{QStringLiteral("# four directories"), QString()} + sites.addresses);
    QByteArray first;
    for (const char *jobs : {"1", "3"}) {
        SCOPED_TRACE(jobs);
        const QString out = sites.output(QStringLiteral("out%1.csv").arg(QLatin1String(jobs)));
        const Outcome o = runProgram(sites.run(listPath, out, {QStringLiteral("--jobs"), QLatin1String(jobs)}));
        EXPECT_EQ(o.exitCode, 0) << o.stderrLines.join(u'\n').toStdString();
        EXPECT_EQ(csvLines(out).size(), 4 * 3 * 3);
        // List progress lines carry "[n/total]". The text after "rows added, " is copied from the
        // actual line, so only the part before it is compared.
        EXPECT_TRUE(o.stderrLines.contains(QStringLiteral("[2/4] Page 3: %1: 3 records found, 3 rows added, ")
                                               .arg(sites.server.url(QStringLiteral("/s2p3")))
                                           + o.stderrLines.filter(QStringLiteral("[2/4] Page 3:"))
                                                 .value(0)
                                                 .section(QStringLiteral("rows added, "), 1)));
        // The first run's bytes are the reference, and the three-job run must match them exactly.
        if (first.isEmpty())
            first = fileBytes(out);
        else
            EXPECT_EQ(fileBytes(out), first);
    }
}

// Six directories, one of them broken: the others' rows are written, every
// address gets its summary line, and the exit status says something failed.
TEST(BatchList, OneFailingSiteGivesTheSummaryAndExitOne)
{
    // Six directories of two pages; the next link on directory 4's page 1 is pointed at a closed
    // port.
    SiteList sites(6, 2);
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString gone = QStringLiteral("http://127.0.0.1:%1/gone").arg(closed.serverPort());
    closed.close();
    sites.server.pages["/s4p1"].replace("href=\"/s4p2\"", "href=\"" + gone.toUtf8() + "\"");
    const QString out = sites.output(QStringLiteral("out.csv"));
    const Outcome o
        = runProgram(sites.run(sites.list(sites.addresses), out, {QStringLiteral("--jobs"), QStringLiteral("3")}));
    EXPECT_EQ(o.exitCode, 1);
    // Five good directories give 2 pages × 3 rows = 6 each, 30 in all, plus 3 from page 1 of the
    // failing one: 33.
    EXPECT_EQ(csvLines(out).size(), 5 * 2 * 3 + 3);
    // The summary starts at a line reading exactly "Summary:", followed by one line per address in
    // list order.
    const qsizetype summary = o.stderrLines.indexOf(QStringLiteral("Summary:"));
    ASSERT_GE(summary, 0);
    for (int s = 1; s <= 6; ++s) {
        const QString line = o.stderrLines.value(summary + s);
        SCOPED_TRACE(line.toStdString());
        const QString head = QStringLiteral("[%1/6] %2: ").arg(s).arg(sites.addresses[s - 1]);
        if (s == 4)
            EXPECT_EQ(line, head
                                + QStringLiteral(
                                      "1 pages, 3 rows added. Stopped: page 2 did not load: connection refused (%1)")
                                      .arg(gone));
        else
            EXPECT_EQ(line,
                      head + QStringLiteral("2 pages, 6 rows added. Stopped: no next page matched after page 2."));
    }
}

TEST(BatchList, ListUsageErrors)
{
    SiteList sites(2, 1);
    const struct
    {
        QStringList lines;
        QStringList more;
        QString message;
    } cases[] = {
        {{sites.addresses[0], QStringLiteral("# a comment"), QString(), QStringLiteral("ftp://files.test/x")},
         {},
         QStringLiteral(":4: ")},
        {{sites.addresses[0], QStringLiteral("http://")}, {}, QStringLiteral(":2: ")},
        {sites.addresses, {QStringLiteral("--url"), sites.addresses[0]}, QStringLiteral("either --url or --urls")},
        {sites.addresses, {QStringLiteral("--jobs"), QStringLiteral("0")}, QStringLiteral("--jobs")},
        {sites.addresses, {QStringLiteral("--per-host"), QStringLiteral("0")}, QStringLiteral("--per-host")},
    };
    for (const auto &c : cases) {
        const QString out = sites.output(QStringLiteral("out.csv"));
        const Outcome o = runProgram(sites.run(sites.list(c.lines), out, c.more));
        SCOPED_TRACE(o.stderrLines.join(u'\n').toStdString());
        EXPECT_EQ(o.exitCode, 2);
        EXPECT_TRUE(o.stderrLines.join(u'\n').contains(c.message));
        // Each case is refused before any load: directory 1's page 1 is never requested, which
        // value() reports as 0.
        EXPECT_EQ(sites.server.requests.value("/s1p1"), 0);
        EXPECT_FALSE(QFile::exists(out));
    }
}

// Politeness: with --per-host 1 a host never has two page loads at once, and
// with --delay it rests that long between two of them, whatever --jobs says.
TEST(BatchList, PolitenessPerHost)
{
    const struct
    {
        QStringList options;
        int restMs;
    } cases[] = {
        {{QStringLiteral("--jobs"), QStringLiteral("3"), QStringLiteral("--per-host"), QStringLiteral("1")}, 0},
        {{QStringLiteral("--jobs"), QStringLiteral("3"), QStringLiteral("--delay"), QStringLiteral("250")}, 250},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.options.join(u' ').toStdString());
        SiteList sites(3, 2);
        // Each answer is held for 150 ms, so any two overlapping loads would raise
        // mostAnswersPending above 1.
        sites.server.answerDelayMs = 150;
        const QString out = sites.output(QStringLiteral("out.csv"));
        const Outcome o = runProgram(sites.run(sites.list(sites.addresses), out, c.options));
        EXPECT_EQ(o.exitCode, 0);
        EXPECT_EQ(csvLines(out).size(), 3 * 2 * 3);
        // All sites share one test server and so one host; a peak of one pending answer means no
        // two loads overlapped, even with three jobs.
        EXPECT_EQ(sites.server.mostAnswersPending, 1);
        // requestTimes are in arrival order, and each gap between loads must be at least restMs: 0
        // for --per-host 1, 250 for --delay 250.
        for (qsizetype i = 1; i < sites.server.requestTimes.size(); ++i)
            EXPECT_GE(sites.server.requestTimes[i] - sites.server.requestTimes[i - 1], c.restMs) << "load " << i;
    }
}

// Killed in the middle of a list and resumed, the list skips the addresses it
// finished and writes what an uninterrupted run writes.
TEST(BatchList, KilledThenResumedSkipsFinishedAddresses)
{
    // Four directories of four pages; the kill comes when directory 3 reports its page 2.
    SiteList sites(4, 4);
    const QString listPath = sites.list(sites.addresses);
    const QString whole = sites.output(QStringLiteral("whole.csv"));
    ASSERT_EQ(runProgram(sites.run(listPath, whole)).exitCode, 0);

    sites.server.requests.clear();
    const QString out = sites.output(QStringLiteral("out.csv"));
    const Outcome killed = runWatching(sites.run(listPath, out), [](QProcess &process, const QString &line) {
        if (line.startsWith(QStringLiteral("[3/4] Page 2:")))
            ::kill(pid_t(process.processId()), SIGKILL);
    });
    EXPECT_EQ(killed.exitCode, -1);
    ASSERT_TRUE(QFile::exists(out + QStringLiteral(".journal")));

    const Outcome resumed = runProgram(sites.run(listPath, out, {QStringLiteral("--resume")}));
    EXPECT_EQ(resumed.exitCode, 0) << resumed.stderrLines.join(u'\n').toStdString();
    EXPECT_EQ(fileBytes(out), fileBytes(whole));
    // The first two directories were read once, before the kill.
    for (const char *path : {"/s1p1", "/s1p4", "/s2p1", "/s2p4"})
        EXPECT_EQ(sites.server.requests.value(path), 1) << path;
    EXPECT_TRUE(resumed.stderrLines.contains(
        QStringLiteral("[1/4] %1: 4 pages, 0 rows added. Finished before the resume.").arg(sites.addresses[0])));
}

// A list split over three processes and merged writes what one process
// running the whole list writes, byte for byte; a shard with no addresses
// writes an empty output and succeeds.
TEST(BatchList, ShardsMergeToTheWholeList)
{
    // Output is JSON Lines; each of the three shard runs takes its index from JOB_COMPLETION_INDEX
    // through "--shard auto/3", dealing addresses by line or by host.
    SiteList sites(5, 2);
    const QString listPath = sites.list(sites.addresses);
    const QString whole = sites.output(QStringLiteral("whole.jsonl"));
    ASSERT_EQ(runProgram(sites.run(listPath, whole)).exitCode, 0);
    ASSERT_FALSE(fileBytes(whole).isEmpty());
    for (const char *by : {"line", "host"}) {
        SCOPED_TRACE(by);
        QStringList merge{QStringLiteral("--merge"),
                          sites.output(QStringLiteral("merged-%1.jsonl").arg(QLatin1String(by)))};
        int empty = 0;
        for (int i = 0; i < 3; ++i) {
            const QString part = sites.output(QStringLiteral("%1-%2.jsonl").arg(QLatin1String(by)).arg(i));
            // The index comes from the environment, as a Kubernetes Indexed Job gives it.
            qputenv("JOB_COMPLETION_INDEX", QByteArray::number(i));
            const Outcome o = runProgram(sites.run(listPath, part,
                                                   {QStringLiteral("--shard"), QStringLiteral("auto/3"),
                                                    QStringLiteral("--shard-by"), QLatin1String(by)}));
            // Unset after each run, so the index does not reach the merge run or later tests.
            qunsetenv("JOB_COMPLETION_INDEX");
            EXPECT_EQ(o.exitCode, 0) << o.stderrLines.join(u'\n').toStdString();
            ASSERT_TRUE(QFile::exists(part));
            // A part without rows still names its run.
            const QByteArray bytes = fileBytes(part);
            EXPECT_TRUE(bytes.startsWith("{\"harvexa-shard\":"));
            // A part of exactly one line holds only its header and no rows.
            empty += bytes.count('\n') == 1 ? 1 : 0;
            merge.append(part);
        }
        // One host: dealt by host, it all lands in one shard.
        EXPECT_EQ(empty, QLatin1String(by) == u"host" ? 2 : 0);
        // merge[0] is --merge, merge[1] the merged output, then the three parts in index order.
        const Outcome merged = runProgram(merge);
        EXPECT_EQ(merged.exitCode, 0) << merged.stderrLines.join(u'\n').toStdString();
        EXPECT_EQ(fileBytes(merge[1]), fileBytes(whole));
    }
}

// A template proposed for a directory's first page, unedited, captures the
// whole directory: every record of every page, the same rows as the
// hand-written template, with the names, phones and e-mail addresses.
TEST(BatchPropose, TheProposedTemplateCapturesTheDirectory)
{
    // Proposes from page 1 of a three-page directory, then runs the proposal without --url.
    LongDirectory site(3);
    const QString proposed = site.output(QStringLiteral("proposed.qxt"));
    const Outcome o = runProgram(
        {QStringLiteral("--propose"), site.server.url(QStringLiteral("/p1")), QStringLiteral("--output"), proposed});
    EXPECT_EQ(o.exitCode, 0) << o.stderrLines.join(u'\n').toStdString();
    EXPECT_EQ(o.stderrLines.value(0),
              QStringLiteral("5 records, each opening with the line \"H3name\" (about every 3 lines)."));
    EXPECT_TRUE(o.stderrLines.contains(QStringLiteral("Next page: the link \"Next\", found by its text (Next).")));
    EXPECT_EQ(o.lastLine(), QStringLiteral("Wrote a template of 2 fields for 5 records to %1.").arg(proposed));

    // It names the directory's address: no --url needed.
    const QString out = site.output(QStringLiteral("out.csv"));
    const Outcome run = runProgram({QStringLiteral("--batch"), proposed, QStringLiteral("--output"), out});
    EXPECT_EQ(run.exitCode, 0) << run.stderrLines.join(u'\n').toStdString();
    const QString handOut = site.output(QStringLiteral("hand.csv"));
    ASSERT_EQ(runProgram({QStringLiteral("--batch"), site.templatePath, QStringLiteral("--output"), handOut}).exitCode,
              0);
    // The rows must equal those of the hand-written template: 3 pages × 5 records = 15.
    EXPECT_EQ(csvLines(out), csvLines(handOut));
    EXPECT_EQ(csvLines(out).size(), 15);

    // The example site, proposed from its first page: a local file the
    // template may not open from another folder, so the run names it.
    const QString example = site.output(QStringLiteral("example.qxt"));
    // The example site lies outside the folder where the proposed template is written, so the
    // proposal leaves out the start address and the run needs --url.
    const Outcome e
        = runProgram({QStringLiteral("--propose"), examples("site/page1.html"), QStringLiteral("--output"), example});
    EXPECT_EQ(e.exitCode, 0) << e.stderrLines.join(u'\n').toStdString();
    EXPECT_TRUE(e.stderrLines.contains(QStringLiteral("Next page: the link \"Next »\", found by its text (Next »).")));
    EXPECT_TRUE(e.stderrLines.contains(QStringLiteral("The start address is left out: a template may only open local "
                                                      "files in its own folder. Give --url when you run it.")));
    const QString exampleOut = site.output(QStringLiteral("example.csv"));
    const Outcome exampleRun = runProgram({QStringLiteral("--batch"), example, QStringLiteral("--url"),
                                           examples("site/page1.html"), QStringLiteral("--output"), exampleOut});
    EXPECT_EQ(exampleRun.exitCode, 0) << exampleRun.stderrLines.join(u'\n').toStdString();
    const QList<QByteArray> lines = csvLines(exampleOut);
    EXPECT_EQ(lines.size(), 11);
    const QByteArray all = lines.join('\n');
    for (const char *value : {"\"Blue Cafe\"", "\"Golden Dragon\"", "\"+1 555 123 4567\"", "\"info@bluecafe.test\"",
                              "\"table@goldendragon.test\"", "\"http://www.leedental.test/\""})
        EXPECT_TRUE(all.contains(value)) << value;
}

// What --propose refuses, and a page with nothing to propose.
TEST(BatchPropose, RefusalsAndPagesThatRepeatNothing)
{
    // /plain has no repeating elements; /list has three records and an empty next link.
    TestServer server;
    server.pages.insert("/plain", "<!DOCTYPE html><h1>Welcome</h1><p>We bake bread.</p>");
    server.pages.insert(
        "/list", directoryPage({QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")}, QString()));
    QTemporaryDir dir;
    const QString existing = dir.filePath(QStringLiteral("mine.qxt"));
    {
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("; my own work\r\n[Fields]\r\nFieldCount=1\r\n0=H3name\r\n");
    }
    const QString list = server.url(QStringLiteral("/list"));
    const struct
    {
        QStringList arguments;
        QString firstLineStart;
    } usage[] = {
        {{QStringLiteral("--propose"), list, QStringLiteral("--output"), existing},
         QStringLiteral("Refusing to write to %1: it exists; give --force to replace it.").arg(existing)},
        {{QStringLiteral("--propose"), list}, QStringLiteral("--output FILE is required.")},
        {{QStringLiteral("--propose"), list, QStringLiteral("--output"), dir.path()},
         QStringLiteral("Refusing to write to %1: it is a folder.").arg(dir.path())},
        {{QStringLiteral("--propose"), list, QStringLiteral("--batch"), existing, QStringLiteral("--output"),
          dir.filePath(QStringLiteral("new.qxt"))},
         QStringLiteral("Give one of --batch, --page-text or --propose.")},
        {{QStringLiteral("--batch"), existing, QStringLiteral("--force"), QStringLiteral("--output"),
          dir.filePath(QStringLiteral("out.csv"))},
         QStringLiteral("--force works with --propose only.")},
    };
    for (const auto &c : usage) {
        const Outcome o = runProgram(c.arguments);
        EXPECT_EQ(o.exitCode, 2) << c.arguments.join(u' ').toStdString();
        EXPECT_TRUE(o.stderrLines.value(0).startsWith(c.firstLineStart)) << o.stderrLines.value(0).toStdString();
    }
    // No usage case may load a page, and the user's file keeps its own first line.
    EXPECT_TRUE(server.requests.isEmpty());
    EXPECT_TRUE(fileBytes(existing).startsWith("; my own work"));

    // With --force the existing file is replaced by the proposal.
    const Outcome forced = runProgram(
        {QStringLiteral("--propose"), list, QStringLiteral("--output"), existing, QStringLiteral("--force")});
    EXPECT_EQ(forced.exitCode, 0) << forced.stderrLines.join(u'\n').toStdString();
    EXPECT_TRUE(forced.stderrLines.contains(
        QStringLiteral("Next page: nothing reads like \"next\"; the template turns no pages.")));
    EXPECT_TRUE(fileBytes(existing).startsWith("[Fields]")) << fileBytes(existing).toStdString();

    const QString none = dir.filePath(QStringLiteral("none.qxt"));
    const Outcome plain = runProgram(
        {QStringLiteral("--propose"), server.url(QStringLiteral("/plain")), QStringLiteral("--output"), none});
    // Exit 1: nothing to propose, and the output file is not created.
    EXPECT_EQ(plain.exitCode, 1);
    EXPECT_TRUE(plain.stderrLines.value(0).startsWith(QStringLiteral("No repeating structure")))
        << plain.stderrLines.value(0).toStdString();
    EXPECT_EQ(plain.lastLine(), QStringLiteral("Stopped: no repeating structure in %1; %2 was not written.")
                                    .arg(server.url(QStringLiteral("/plain")), none));
    EXPECT_FALSE(QFile::exists(none));
}

// The engine switch on the example site, whose page 2 reveals its phone
// numbers by script: the browser's rows whatever auto decides, and every
// decision said with its reason.
TEST(Batch, EnginesSayWhoServedEachPage)
{
    QTemporaryDir dir;
    // Runs the example template with an optional --engine and returns the outcome together with
    // the CSV bytes.
    const auto capture = [&dir](const QString &engine) {
        const QString out = dir.filePath(engine + QStringLiteral(".csv"));
        QStringList arguments{QStringLiteral("--batch"),   examples("directory.qxt"),  QStringLiteral("--url"),
                              examples("site/page1.html"), QStringLiteral("--output"), out};
        if (!engine.isEmpty())
            arguments << QStringLiteral("--engine") << engine;
        return std::make_pair(runProgram(arguments), fileBytes(out));
    };
    // With no --engine given, the rows become the reference that the auto case must equal.
    const auto [browser, browserRows] = capture(QString());
    ASSERT_EQ(browser.exitCode, 0);
    const struct
    {
        const char *engine;
        bool browsersRows; // must give the browser engine's rows
        QStringList said;
    } cases[] = {
        {"auto",
         true,
         {QStringLiteral("Page 1 reads alike with and without the browser: the HTTP engine reads the next pages, "
                         "and one page in every 10 again in both."),
          QStringLiteral("Page 2: the browser reads the rest of this address: page 2 has phone numbers to reveal."),
          QStringLiteral("Engine: the browser served every page: page 2 has phone numbers to reveal.")}},
        // Forced, it reads what a page without its scripts shows, and says so.
        {"http",
         false,
         {QStringLiteral("file://%1# is not eligible for the HTTP engine (a script runs on the page): its text may "
                         "differ from the browser's.")
              .arg(examples("site/page2.html")),
          QStringLiteral("Engine: the HTTP engine served every page.")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.engine);
        const auto [o, rows] = capture(QLatin1String(c.engine));
        EXPECT_EQ(o.exitCode, 0);
        // With http forced, page 2's scripts do not run, so its rows may differ and are not
        // compared.
        if (c.browsersRows) {
            EXPECT_EQ(rows, browserRows);
        }
        for (const QString &line : c.said)
            EXPECT_TRUE(o.stderrLines.contains(line)) << o.stderrLines.join(u'\n').toStdString();
        EXPECT_EQ(o.lastLine(), QStringLiteral("Stopped: no next page matched after page 3."));
    }
}

// Directories on a web server that need no browser: auto hands every
// address to the HTTP engine after its page 1, and the output is the
// browser's to the byte.
TEST(BatchList, AutoServesPlainDirectoriesWithoutTheBrowser)
{
    // Three directories of four pages, run with each engine and two jobs; every output must equal
    // the browser run's bytes.
    SiteList sites(3, 4);
    const QString listPath = sites.list(sites.addresses);
    QByteArray browser;
    for (const char *engine : {"browser", "auto", "http"}) {
        SCOPED_TRACE(engine);
        const QString out = sites.output(QStringLiteral("%1.csv").arg(QLatin1String(engine)));
        const Outcome o = runProgram(sites.run(
            listPath, out,
            {QStringLiteral("--engine"), QLatin1String(engine), QStringLiteral("--jobs"), QStringLiteral("2")}));
        EXPECT_EQ(o.exitCode, 0) << o.stderrLines.join(u'\n').toStdString();
        if (browser.isEmpty())
            browser = fileBytes(out);
        else
            EXPECT_EQ(fileBytes(out), browser);
        if (QLatin1String(engine) == u"auto") {
            // Under auto, each of the three addresses must report that the HTTP engine served
            // every page after page 1.
            EXPECT_EQ(
                o.stderrLines.filter(QStringLiteral("Engine: the HTTP engine served every page after page 1.")).size(),
                3)
                << o.stderrLines.join(u'\n').toStdString();
        }
    }
}
