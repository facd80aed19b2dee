// The inputs under fuzz/regressions/ once made a fuzz target crash, hang or
// break a promise. Each is replayed here through the normal build with the
// outcome its fix gives, and every such file needs a case below.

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

    TemplateState state;
    try {
        OpenCurrentQXTini(path, state);
        ADD_FAILURE() << "the template loaded";
    } catch (const TemplateError &e) {
        EXPECT_EQ(e.message(), message);
    }
    EXPECT_EQ(state, TemplateState());
}

struct Regression
{
    const char *path;   // under fuzz/regressions/
    const char *finding;
    std::function<void(const QByteArray &)> replay;
};

const Regression Regressions[] = {
    {"ini/fieldcount-millions.qxt", "FieldCount=7483648 loaded for minutes in gigabytes",
     [](const QByteArray &input) {
         expectTemplateRejected(input, u"Invalid QXT file: the field count 7483648 is too large."_s);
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
        TemplateState state;
        if (c.loads) {
            OpenCurrentQXTini(path, state);
            EXPECT_EQ(state.Fields.size(), c.count);
        } else {
            EXPECT_THROW(OpenCurrentQXTini(path, state), TemplateError);
        }
    }
}
