// --check and the checks before a batch run, run as a user runs them: what a
// template author is told of texts too long for the page text, of extraction
// that runs past --timeout, of a page that does not load, and of a template
// whose next-page rule or encoding cannot work.

#include "batchsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace batchtest {
namespace {

using namespace Qt::StringLiterals;

QString writeText(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

QJsonObject parsed(const Outcome &o)
{
    QJsonParseError error;
    const QJsonObject object = QJsonDocument::fromJson(o.out, &error).object();
    EXPECT_EQ(error.error, QJsonParseError::NoError) << o.out.toStdString();
    return object;
}

// The schema's description of a member of the report.
QJsonObject schemaOf(const QString &member)
{
    QFile file(QStringLiteral(HARVEXA_CHECK_SCHEMA));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QJsonDocument::fromJson(file.readAll()).object().value(u"properties").toObject().value(member).toObject();
}

QStringList errorCodesOfTheSchema()
{
    QStringList codes;
    const QJsonArray choices = schemaOf(u"error"_s).value(u"oneOf").toArray();
    for (const QJsonValue &code :
         choices.last().toObject().value(u"properties").toObject().value(u"code").toObject().value(u"enum").toArray())
        codes << code.toString();
    return codes;
}

// Three records, the second's name longer than a line of the page text
// allows: that record vanishes and its phone number joins the first.
QByteArray pageWithALongName()
{
    const QByteArray longName = "Carla " + QByteArray("Maria ").repeated(50) + "Dolores";
    QByteArray html = "<!DOCTYPE html><html><head><meta charset=utf-8></head><body>";
    const QList<QByteArray> names = {"Ann", longName, "Bo"};
    for (qsizetype i = 0; i < names.size(); ++i)
        html += "<div><h3 class=name>" + names[i] + "</h3><p class=phone>+1 555 000 " + QByteArray::number(i + 1)
                + "</p></div>";
    return html + "</body></html>";
}

} // namespace

TEST(Check, TellsTheTextsTooLongForThePageText)
{
    TestServer server;
    server.pages.insert("/long", pageWithALongName());
    QTemporaryDir dir;
    const QString qxt = writeText(dir, u"t.qxt"_s, "[Fields]\nFieldCount=2\n0=H3name\n1=Pphone\n");
    const QString url = server.url(u"/long"_s);
    // The page text as --page-text writes it, for the check without a page.
    const QString pageText = dir.filePath(u"page.txt"_s);
    ASSERT_EQ(runProgram({u"--page-text"_s, url, u"--output"_s, pageText}).exitCode, 0);

    const QString excerpt = u"Carla "_s + u"Maria "_s.repeated(12) + u"M\u2026"_s;
    struct Case
    {
        const char *name;
        QStringList source;
        bool known;
        QStringList lines; // of the text report, in order
    };
    const Case cases[] = {
        {"the live page",
         {u"--url"_s, url},
         true,
         {u"Record 1 (1 text too long for the page text: see below)\n"_s, u"  1 Pphone: +1 555 000 1\n"_s,
          u"2 records, 2 of them rows.\n"_s,
          u"Left out of the page text: the text of 1 element longer than 254 characters (such an element gives no "
          u"line, so no label finds its text):\n"_s,
          u"  in record 1: H3name \"%1\"\n"_s.arg(excerpt)}},
        {"a page text file",
         {u"--page-text-file"_s, pageText},
         false,
         {u"2 records, 2 of them rows.\n"_s,
          u"Left out of the page text: not known (a page text file holds no elements).\n"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome text = runProgram(QStringList{u"--check"_s, qxt} + c.source);
        EXPECT_EQ(text.exitCode, 0) << text.lastLine().toStdString();
        const QString report = QString::fromUtf8(text.out);
        qsizetype from = 0;
        for (const QString &line : c.lines) {
            const qsizetype at = report.indexOf(line, from);
            EXPECT_GE(at, 0) << line.toStdString() << "\n" << report.toStdString();
            from = at < 0 ? from : at + line.size();
        }

        const Outcome json = runProgram(QStringList{u"--check"_s, qxt, u"--format"_s, u"json"_s} + c.source);
        EXPECT_EQ(json.exitCode, 0) << json.lastLine().toStdString();
        const QJsonObject object = parsed(json);
        const QJsonObject leftOut = object.value(u"leftOut").toObject();
        EXPECT_EQ(leftOut.value(u"checked").toBool(), c.known);
        const QJsonArray elements = leftOut.value(u"elements").toArray();
        const QJsonArray records = object.value(u"records").toArray();
        ASSERT_EQ(records.size(), 2);
        if (c.known) {
            ASSERT_EQ(elements.size(), 1);
            const QJsonObject element = elements[0].toObject();
            EXPECT_EQ(element.value(u"record").toInt(), 1);
            EXPECT_EQ(element.value(u"label").toString(), u"H3name"_s);
            EXPECT_EQ(element.value(u"text").toString(), excerpt);
            EXPECT_EQ(records[0].toObject().value(u"leftOutTexts").toInt(), 1);
        } else {
            EXPECT_TRUE(elements.isEmpty());
        }
        EXPECT_EQ(records[1].toObject().value(u"leftOutTexts").toInt(), 0);
    }
    const QStringList documented = schemaOf(u"leftOut"_s).value(u"required").toVariant().toStringList();
    EXPECT_EQ(documented, (QStringList{u"checked"_s, u"lineMax"_s, u"elements"_s}));
}

// Labels that backtrack hard in every record: the check stops once --timeout
// has passed, as a capture would, and says how far it came.
// --check tells whether the HTTP engine reads the page as the browser does.
TEST(Check, SaysWhetherThePageIsEligible)
{
    const struct
    {
        const char *page;
        QStringList engine;
        QString said;
    } cases[] = {
        {"site/page1.html", {}, u"Eligible for the HTTP engine: the page reads alike with and without the browser."_s},
        {"site/page2.html", {}, u"Not eligible for the HTTP engine: a script runs on the page."_s},
        {"site/page2.html",
         {u"--engine"_s, u"http"_s},
         u"Not eligible for the HTTP engine: a script runs on the page."_s},
        {"site/page3.html",
         {u"--engine"_s, u"http"_s},
         u"Eligible for the HTTP engine: nothing on the page needs the browser."_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.page);
        const Outcome o
            = runProgram(QStringList{u"--check"_s, examples("directory.qxt"), u"--url"_s, examples(c.page)} + c.engine);
        EXPECT_EQ(o.exitCode, 0);
        EXPECT_TRUE(o.stderrLines.contains(c.said)) << o.stderrLines.join(u'\n').toStdString();
    }
}

TEST(Check, StopsExtractionAtTheTimeout)
{
    QTemporaryDir dir;
    QByteArray text = "Key?\r\n";
    constexpr int Records = 300;
    for (int i = 0; i < Records; ++i)
        text += "H3name: Shop " + QByteArray::number(i) + "\r\nP: " + QByteArray(60, 'x') + "\r\n";
    const QString page = writeText(dir, u"page.txt"_s, text);
    // Rewrite formulas of labels that are not there: each fails quietly, after
    // the search has run out of steps.
    const QString qxt = writeText(dir, u"t.qxt"_s,
                                  "[Fields]\nFieldCount=4\n0=H3name\n1=Pa\n2=Pb\n3=Pc\n[Formulas]\n"
                                  "1=(x+)+\\d\xC2\xA7$1\n2=(x+)+\\d\\d\xC2\xA7$1\n3=(x+)+\\s\\d\xC2\xA7$1\n");
    const QStringList check = {u"--check"_s, qxt, u"--page-text-file"_s, page, u"--timeout"_s, u"1"_s};

    const Outcome asText = runProgram(check);
    EXPECT_EQ(asText.exitCode, 1);
    const QString report = QString::fromUtf8(asText.out);
    const qsizetype at = report.indexOf(u"\nStopped: Extracting the records of the page took longer than the page "
                                        u"timeout (stopped after record "_s);
    ASSERT_GE(at, 0) << report.toStdString();
    EXPECT_TRUE(report.indexOf(u" of %1). [extraction-timeout] Before it: "_s.arg(Records), at) > at)
        << report.toStdString();

    const Outcome asJson = runProgram(check + QStringList{u"--format"_s, u"json"_s});
    EXPECT_EQ(asJson.exitCode, 1);
    const QJsonObject object = parsed(asJson);
    EXPECT_EQ(object.value(u"error").toObject().value(u"code").toString(), u"extraction-timeout"_s);
    EXPECT_LT(object.value(u"records").toArray().size(), Records);
    EXPECT_TRUE(errorCodesOfTheSchema().contains(u"extraction-timeout"_s));
}

// A page that does not load: stderr says why, and a program reading the JSON
// gets a report with the error, the exit status as before.
TEST(Check, JsonReportWhenThePageDoesNotLoad)
{
    TestServer server; // answers no path here: the page never finishes loading
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString refused = u"http://127.0.0.1:%1/"_s.arg(closed.serverPort());
    closed.close();
    QTemporaryDir dir;
    const QString qxt = writeText(dir, u"t.qxt"_s, "[Fields]\nFieldCount=2\n0=H3name\n1=Pphone\n");
    struct Case
    {
        const char *name;
        QString url;
        QString message;
    };
    const Case cases[] = {
        {"refused", refused, u"The page did not load: connection refused (%1)"_s.arg(refused)},
        {"never answered", server.url(u"/silent"_s),
         u"The page %1 did not finish loading within 1 second."_s.arg(server.url(u"/silent"_s))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome o
            = runProgram({u"--check"_s, qxt, u"--url"_s, c.url, u"--format"_s, u"json"_s, u"--timeout"_s, u"1"_s});
        EXPECT_EQ(o.exitCode, 1);
        EXPECT_TRUE(o.lastLine().startsWith(u"Stopped: "_s)) << o.lastLine().toStdString();
        const QJsonObject object = parsed(o);
        const QJsonObject error = object.value(u"error").toObject();
        EXPECT_EQ(error.value(u"code").toString(), u"page-not-loaded"_s);
        EXPECT_EQ(error.value(u"message").toString(), c.message);
        EXPECT_TRUE(object.value(u"records").toArray().isEmpty());
        EXPECT_EQ(object.value(u"rows").toInt(), 0);
        EXPECT_TRUE(object.value(u"live").toBool());
    }
    EXPECT_TRUE(errorCodesOfTheSchema().contains(u"page-not-loaded"_s));
}

// What is wrong with a template is said before the run starts: a next-page
// rule that can never turn a page as a warning, a UTF-16 file without a
// byte-order mark as the reason it is refused.
TEST(Batch, TellsWhatIsWrongWithTheTemplateBeforeTheRun)
{
    TestServer server;
    server.pages.insert("/p1", directoryPage({u"Shop 1"_s, u"Shop 2"_s}, u"/p2"_s));
    QTemporaryDir dir;
    const QString start = server.url(u"/p1"_s);
    const QString ini = u"[Fields]\r\nFieldCount=2\r\n0=H3name\r\n1=Pphone\r\n[NextPage]\r\nPattern=Next\r\n"
                        u"Type=NextPagebyLink\r\n[WebSource]\r\nURL=%1\r\n"_s.arg(start);
    QByteArray utf16;
    for (QChar c : ini)
        utf16 += QByteArray(1, char(c.unicode() & 0xFF)) + QByteArray(1, char(c.unicode() >> 8));
    struct Case
    {
        const char *name;
        QByteArray bytes;
        int exitCode;
        QString firstLine; // on stderr, before any page
    };
    const Case cases[] = {
        {"a type no element matches", ini.toUtf8(), 0,
         u"%1: warning: [NextPage] Type: \"NextPagebyLink\" is none of nextpagebytext, nextpagebytitle, "
         u"nextpagebyid, nextpagebyclass and nextpagebyimage, so no element matches the next-page pattern and a "
         u"capture turns no page."_s},
        {"UTF-16 without a byte-order mark", utf16, 2,
         u"%1: the file is UTF-16 text (little-endian) without a byte-order mark, so it is read as 8-bit text, in "
         u"which every other byte is a NUL and no [Fields] section can be found. Save it as UTF-16 with a "
         u"byte-order mark, or as UTF-8."_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString qxt = writeText(dir, u"t.qxt"_s, c.bytes);
        const Outcome o = runProgram({u"--batch"_s, qxt, u"--output"_s, dir.filePath(u"out.csv"_s)});
        EXPECT_EQ(o.exitCode, c.exitCode) << o.lastLine().toStdString();
        ASSERT_FALSE(o.stderrLines.isEmpty());
        EXPECT_EQ(o.stderrLines.first(), c.firstLine.arg(qxt));
    }
    EXPECT_EQ(server.requests.value("/p1"), 1); // the warned-of template still ran, once
}

} // namespace batchtest
