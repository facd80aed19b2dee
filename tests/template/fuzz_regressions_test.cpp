// The inputs under fuzz/regressions/ once made a fuzz target crash, hang or
// break a promise. Each is replayed here through the normal build with the
// outcome its fix gives, and every such file needs a case below.

#include "base/regex.h"
#include "template/formulas.h"
#include "template/templateloader.h"
#include "template/templatestate.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace harvexa;
using namespace Qt::Literals::StringLiterals;

namespace {

const QString RegressionsDir = QStringLiteral(HARVEXA_FIXTURES "/../../fuzz/regressions");

QByteArray readRegression(const QString &relativePath)
{
    QFile file(RegressionsDir + u'/' + relativePath);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << relativePath.toStdString();
    return file.readAll();
}

// The ini target loads its input as a template file.
void expectTemplateRejected(const QByteArray &input, const QString &message)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"regression.qxt"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(input);
    file.close();

    const LoadedTemplate loaded = LoadTemplate(path);
    ASSERT_EQ(loaded.diagnostics.size(), 1);
    EXPECT_EQ(loaded.diagnostics[0].severity, TemplateDiagnostic::Severity::Error);
    EXPECT_EQ(loaded.diagnostics[0].message, message);
    EXPECT_EQ(loaded.state, TemplateState());
}

// The formula target's input: one byte of regex options, then the pattern,
// the subject, the replacement and the formula, cut at NUL bytes.
struct FormulaInput
{
    Regex::Options options;
    QString pattern;
    QString subject;
    QString replacement;
};

FormulaInput formulaInput(const QByteArray &input)
{
    QList<QByteArray> parts = input.mid(1).split('\0');
    while (parts.size() < 3)
        parts.append(QByteArray());
    return {Regex::Options::fromInt(input.isEmpty() ? 0 : input[0] & 3), QString::fromUtf8(parts[0]),
            QString::fromUtf8(parts[1]), QString::fromUtf8(parts[2])};
}

const QString TooMuchBacktracking = u"Error in regular expression: the pattern needs too much "
                                    u"backtracking to finish (match limit exceeded)"_s;

struct Regression
{
    const char *path; // under fuzz/regressions/
    const char *finding;
    std::function<void(const QByteArray &)> replay;
};

const Regression Regressions[] = {
    {"ini/fieldcount-millions.qxt", "FieldCount=7483648 loaded for minutes in gigabytes",
     [](const QByteArray &input) {
         expectTemplateRejected(input, u"the field count 7483648 is too large."_s);
     }},
    {"formula/backtracking-at-every-position",
     "(a+)+b backtracked under the match limit at each of 2,000 start positions: 20 s a search",
     [](const QByteArray &input) {
         const FormulaInput in = formulaInput(input);
         try {
             Regex(in.pattern, in.options).replaceAll(in.subject, in.replacement);
             ADD_FAILURE() << "the search finished";
         } catch (const RegexError &e) {
             EXPECT_EQ(e.message(), TooMuchBacktracking);
         }
         EXPECT_THROW(ReplaceAllMatches(in.subject, in.pattern, in.replacement), RegexError);
     }},
};

} // namespace

TEST(FuzzRegressions, ReplayWithTheirFixedOutcome)
{
    for (const Regression &r : Regressions) {
        SCOPED_TRACE(r.path);
        SCOPED_TRACE(r.finding);
        r.replay(readRegression(QString::fromUtf8(r.path)));
    }
}

TEST(FuzzRegressions, EveryInputHasACase)
{
    QStringList known;
    for (const Regression &r : Regressions)
        known.append(QString::fromUtf8(r.path));
    const QDir root(RegressionsDir);
    QDirIterator it(RegressionsDir, QDir::Files, QDirIterator::Subdirectories);
    int files = 0;
    while (it.hasNext()) {
        const QString path = root.relativeFilePath(it.next());
        if (path.startsWith(u'.'))
            continue;
        ++files;
        EXPECT_TRUE(known.contains(path)) << "no case for fuzz/regressions/" << path.toStdString();
    }
    EXPECT_EQ(files, known.size());
}

TEST(FuzzRegressions, FieldCountBound)
{
    static const struct
    {
        int count;
        bool loads;
    } cases[] = {{FieldCountMax, true}, {FieldCountMax + 1, false}, {0x7FFFFFFF, false}};
    QTemporaryDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.count);
        const QString path = dir.filePath(u"count.qxt"_s);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(u"[Fields]\nFieldCount=%1\n"_s.arg(c.count).toUtf8());
        file.close();
        const LoadedTemplate loaded = LoadTemplate(path);
        EXPECT_EQ(loaded.ok(), c.loads);
        EXPECT_EQ(loaded.state.Fields.size(), c.loads ? c.count : 0);
    }
}

// Searches that once ran for hours now stop at a budget for the whole search;
// those that fit it find what they always found, however far into the text.
TEST(FuzzRegressions, SearchBudget)
{
    const QString far = QString(30'000, u'x') + u"\r\nTDname: Blue Cafe\r\n"_s;
    const QString longLine = u"TDcell"_s + QString(3'000, u'y') + u"phone: 555-1234\r\n"_s;
    QString manyRuns;
    for (int i = 0; i < 500; ++i)
        manyRuns += QString(20, u'a') + u'x';
    manyRuns += u'b';
    // The JIT does not count a repeat's scan against the match limit, so a
    // limit per start position alone would let this run quadratically.
    const QString runOfA(20'000, u'a');
    static const struct
    {
        const char16_t *pattern;
        const QString *subject;
        qsizetype start; // of the first match; -1 for none, -2 for too much backtracking
        const char16_t *lastGroup;
    } cases[] = {
        {u"TDname: (.+)", &far, 30'002, u"Blue Cafe"},
        {u"TD(.+)phone: (.+)", &longLine, 0, u"555-1234"},
        {u"TDfax: (.+)", &far, -1, u""},
        {u"\\GTDname", &far, -1, u""},
        {u"(a+)+b", &manyRuns, -2, u""},
        {u"a(?=.*b)", &runOfA, -2, u""},
    };
    for (const auto &c : cases) {
        const QString pattern = QString::fromUtf16(c.pattern);
        SCOPED_TRACE(pattern.toStdString());
        const Regex re(pattern);
        RegexMatch m;
        if (c.start == -2) {
            EXPECT_THROW(re.match(*c.subject, 0, m), RegexError);
            continue;
        }
        ASSERT_EQ(re.match(*c.subject, 0, m), c.start >= 0);
        if (c.start >= 0) {
            EXPECT_EQ(m.start(), c.start);
            EXPECT_EQ(m.captured(m.lastGroup()), QString::fromUtf16(c.lastGroup));
        }
    }
}
