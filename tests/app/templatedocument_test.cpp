// The open template (TemplateDocument) and the grid's columns that follow
// it: what a file that is no template leaves alone, what a snapshot keeps,
// and the columns of a capture that runs while the template is edited, on
// the scripted engine.

#include "support/fakehtmlengine.h"

#include "app/capturecontroller.h"
#include "app/templatedocument.h"
#include "results/resultrows.h"
#include "template/templateloader.h"
#include "values/recordcleaner.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace harvexa::test {
namespace {

using namespace Qt::StringLiterals;

QStringList Captions(std::initializer_list<const char16_t *> captions, int columns)
{
    QStringList out;
    for (const char16_t *caption : captions)
        out << QString::fromUtf16(caption);
    while (out.size() < columns)
        out << u"--"_s;
    return out;
}

class TemplateDocumentTest : public ::testing::Test
{
protected:
    QString write(const QString &name, const QByteArray &content)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }
    QString fieldsTemplate(const QString &name, int count, const QString &prefix)
    {
        QString text = u"[Fields]\nFieldCount=%1\n"_s.arg(count);
        for (int i = 0; i < count; ++i)
            text += u"%1=%2%1\n"_s.arg(QString::number(i), prefix);
        return write(name, text.toUtf8());
    }
    bool open(const QString &path)
    {
        const TemplateDocument::Reading reading = TemplateDocument::read(path);
        m_document.open(reading);
        return reading.ok();
    }

    QTemporaryDir m_dir;
    FakeHtmlEngine m_engine;
    ResultRows m_rows;
    TemplateDocument m_document;
    CaptureController m_capture{m_engine, m_rows, m_document};
};

// A file that is no template is refused with its reason, and the open
// template, its snapshot and the grid's columns stay as they were; a pattern
// that does not compile only warns.
TEST_F(TemplateDocumentTest, AFileThatIsNoTemplateChangesNothing)
{
    ASSERT_TRUE(open(fieldsTemplate(u"three.qxt"_s, 3, u"Three"_s)));
    const QString big = m_dir.filePath(u"big.qxt"_s);
    {
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(TemplateFileMax + 1)); // sparse: no disk is spent
    }
    const struct
    {
        const char *name;
        QString path;
        QString refusal; // empty: it opens
    } cases[] = {
        {"negative field count", write(u"negative.qxt"_s, "[Fields]\nFieldCount=-3\n0=A\n[NextPage]\nTagName=B\n"),
         u"Invalid QXT file: the field count -3 is negative."_s},
        {"too many fields", write(u"many.qxt"_s, "[Fields]\nFieldCount=7483648\n"),
         u"Invalid QXT file: the field count 7483648 is too large."_s},
        {"over 16 MB", big, u"Invalid QXT file: the file is larger than 16 MB, the most a template may be."_s},
        {"no file", m_dir.filePath(u"gone.qxt"_s), u"Invalid QXT file: the file does not exist."_s},
        {"no [Fields]", write(u"notes.qxt"_s, "milk, bread\n"),
         u"Invalid QXT file: there is no [Fields] section, so the file is no QXT template."_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::shared_ptr<const TemplateState> before = m_document.snapshot();
        const TemplateDocument::Reading reading = TemplateDocument::read(c.path);
        EXPECT_EQ(reading.refusal, c.refusal);
        m_document.open(reading);
        EXPECT_EQ(m_document.snapshot(), before);
        EXPECT_EQ(m_document.path(), m_dir.filePath(u"three.qxt"_s));
        EXPECT_EQ(m_rows.columnCaptions(), Captions({u"Three0", u"Three1", u"Three2"}, ResultRows::MinimumColumns));
    }

    const TemplateDocument::Reading broken
        = TemplateDocument::read(write(u"pattern.qxt"_s, "[Fields]\nFieldCount=2\n0=TDname\n1=a*b)c\n"));
    EXPECT_TRUE(broken.ok());
    EXPECT_EQ(broken.warnings.size(), 1);
    m_document.open(broken);
    EXPECT_EQ(m_document.snapshot()->Fields[1].Label, u"a*b)c"_s);
}

// Opening a template names the grid's columns after its fields; columns are
// never removed, so those a smaller template leaves show "--".
TEST_F(TemplateDocumentTest, ColumnsAreTheOpenTemplatesFields)
{
    const struct
    {
        const char *name;
        int first; // the fields of the template opened first
        int second; // and of the one opened after it
        int columns;
    } cases[] = {
        {"3 fields after 10", 10, 3, 10},
        {"300 fields", 3, 300, 300},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(open(fieldsTemplate(u"first.qxt"_s, c.first, u"A"_s)));
        ASSERT_TRUE(open(fieldsTemplate(u"second.qxt"_s, c.second, u"B"_s)));
        QStringList expected;
        for (int i = 0; i < c.columns; ++i)
            expected << (i < c.second ? u"B%1"_s.arg(i) : u"--"_s);
        EXPECT_EQ(m_rows.columnCaptions(), expected);
    }
}

// A snapshot is the template as it was when it was taken: an edit, a save
// or another template makes a new one and leaves it alone.
TEST_F(TemplateDocumentTest, ASnapshotIsNeverChangedAfter)
{
    ASSERT_TRUE(open(fieldsTemplate(u"three.qxt"_s, 3, u"Three"_s)));
    const std::shared_ptr<const TemplateState> opened = m_document.snapshot();
    const TemplateState copy = *opened;
    EXPECT_EQ(opened->FileName, m_dir.filePath(u"three.qxt"_s));

    m_document.edit([](TemplateContent &content) { content.state.Fields[0].Label = u"Edited"_s; });
    EXPECT_TRUE(m_document.isModified());
    EXPECT_EQ(m_document.snapshot()->Fields[0].Label, u"Edited"_s);
    const QString savedAs = m_dir.filePath(u"saved.qxt"_s);
    EXPECT_FALSE(m_document.saveAs(savedAs).has_value());
    EXPECT_FALSE(m_document.isModified());
    EXPECT_EQ(m_document.snapshot()->FileName, savedAs);
    m_document.openNew(TemplateContent(), false);
    EXPECT_EQ(m_document.snapshot()->FileName, TemplateDocument::UntitledName);
    EXPECT_EQ(m_document.path(), QString());

    EXPECT_EQ(*opened, copy);
}

// A page of names; `next` names the page its Next anchor opens.
FakePage NamesPage(const QString &path, const QStringList &names, const QString &next = QString())
{
    FakePage page;
    page.url = QUrl(u"https://directory.test/"_s + path);
    ElementInfo heading;
    heading.tagName = u"H3"_s;
    heading.className = u"name"_s;
    for (const QString &name : names) {
        page.pageText += u"H3name: "_s + name + u"\r\n"_s;
        heading.innerText = name;
        page.elements.push_back({.info = heading});
    }
    if (!next.isEmpty()) {
        page.pageText += u"A: Next\r\n"_s;
        page.elements.push_back({.info = Anchor(u"Next"_s, QUrl(u"https://directory.test/"_s + next))});
    }
    return page;
}

// The template is edited while a capture runs: the grid keeps the run's
// columns, which the run goes on filling from the template it started with,
// and shows the edited template's once the run has ended.
TEST_F(TemplateDocumentTest, GridKeepsARunningCapturesColumnsWhileTheTemplateIsEdited)
{
    const struct
    {
        const char *edit;
        std::function<void(TemplateDocument &)> change;
        QStringList after; // the first two captions once the run has ended
    } cases[] = {
        {"a label", [](TemplateDocument &d) { d.edit([](TemplateContent &c) { c.state.Fields[0].Label = u"H2title"_s; }); },
         {u"H2title"_s, u"--"_s}},
        {"a field added",
         [](TemplateDocument &d) {
             d.edit([](TemplateContent &c) { c.state.Fields.append(FieldSpec{u"Pphone"_s, u"--"_s}); });
         },
         {u"H3name"_s, u"Pphone"_s}},
        {"a new template",
         [](TemplateDocument &d) {
             TemplateContent blank;
             blank.state.Fields = {FieldSpec{u"DIVcard"_s, QString()}};
             blank.state.FieldCount = 1;
             d.openNew(blank, false);
         },
         {u"DIVcard"_s, u"--"_s}},
    };
    m_engine.addPage(NamesPage(u"1"_s, {u"Acme"_s, u"Beta"_s}, u"2"_s));
    m_engine.addPage(NamesPage(u"2"_s, {u"Gamma"_s}));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.edit);
        TemplateContent names;
        names.state.Fields = {FieldSpec{u"H3name"_s, u"--"_s}};
        names.state.FieldCount = 1;
        names.state.NextPage.Pattern = u"Next"_s;
        names.state.NextPage.Type = u"nextpagebytext"_s;
        m_document.openNew(names, false);
        const QStringList running = {u"H3name"_s, u"--"_s};
        ASSERT_EQ(m_rows.columnCaptions().mid(0, 2), running);
        m_engine.navigate(QUrl(u"https://directory.test/1"_s));
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_engine.readyState() == HtmlEngine::Complete; }));

        QList<QStringList> captionsWhileRunning;
        QObject::connect(
            &m_capture, &CaptureController::runStarting, &m_capture,
            [&](CaptureRun *run) {
            QObject::connect(run, &CaptureRun::pageCaptured, run, [&](int page) {
                if (page == 1)
                    c.change(m_document);
                captionsWhileRunning << m_rows.columnCaptions().mid(0, 2);
            });
            },
            Qt::SingleShotConnection);
        RunOptions options;
        options.pagePauseMs = 0;
        CaptureRun *run = m_capture.start(options, CleanOptions(), CaptureRun::CaptureNow);
        ASSERT_NE(run, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m_capture.isRunning(); }));

        EXPECT_EQ(run->result().pages, 2);
        EXPECT_EQ(captionsWhileRunning, QList<QStringList>({running, running}));
        QStringList captured;
        for (int i = 0; i < m_rows.rowCount(); ++i)
            captured << m_rows.rowText(i);
        EXPECT_EQ(captured, QStringList({u"Acme"_s, u"Beta"_s, u"Gamma"_s}));
        EXPECT_EQ(m_rows.columnCaptions().mid(0, 2), c.after);
        m_rows.selectAll();
        m_rows.deleteSelection();
    }
}

} // namespace
} // namespace harvexa::test
