// Addresses as a template or the address box gives them.

#include "browser/address.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace harvexa;
using namespace Qt::Literals::StringLiterals;

TEST(Address, FromUserText)
{
    // The temporary folder and everything in it are removed when `dir` goes out of scope, after
    // the working folder has been set back at the end of the test.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // An empty `page.html` is enough: only the file's existence decides that the bare text
    // `page.html` names a local file rather than a web host.
    QFile page(dir.filePath(u"page.html"_s));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.close();
    // The working folder is switched to the temporary one so the relative text `page.html`
    // resolves against it; the old folder is kept so it can be restored.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));

    const struct
    {
        QString text;
        QUrl address;
    } cases[] = {
        {u"https://example.org/a?b=1"_s, QUrl(u"https://example.org/a?b=1"_s)},
        {u"  http://example.org/  "_s, QUrl(u"http://example.org/"_s)},
        // No scheme: a web address, as a browser reads it, unless such a file exists.
        {u"www.example.com/search"_s, QUrl(u"http://www.example.com/search"_s)},
        {u"page.html"_s, QUrl::fromLocalFile(dir.filePath(u"page.html"_s))},
        {dir.filePath(u"page.html"_s), QUrl::fromLocalFile(dir.filePath(u"page.html"_s))},
    };
    // Streaming the text into the expectation names the failing input, since the table rows carry
    // no names.
    for (const auto &c : cases)
        EXPECT_EQ(AddressFromUserText(c.text), c.address) << c.text.toStdString();
    // This runs only if no assertion above returned early. Without it, later tests would run
    // inside a folder that is deleted when `dir` is destroyed.
    QDir::setCurrent(previous);
}

// What the address box opens, and what it refuses as words rather than an address.
TEST(Address, TypedTextThatIsAnAddress)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The file is deliberately named without a dot, so only its existence, not its shape, can make
    // the text count as an address.
    const QString file = dir.filePath(u"notes"_s);
    // The temporary `QFile` creates the empty file and closes it when the statement ends.
    QFile(file).open(QIODevice::WriteOnly);
    // The rows cover schemes in any case, hosts with ports, IPv6, non-ASCII domains and existing
    // files. They also cover what counts as words: blanks outside a scheme, a single word, a colon
    // after a word, a bare number and a trailing dot.
    const struct
    {
        QString text;
        bool address;
    } cases[] = {
        {u"example.com"_s, true},
        {u"  www.example.com/search?q=a b"_s, false}, // blanks in it: words
        {u"www.example.com/search?q=a+b"_s, true},
        {u"localhost:8080/x"_s, true},
        {u"localhost"_s, true},
        {u"127.0.0.1:3000"_s, true},
        {u"[::1]:8080/"_s, true},
        {u"b\u00fccher.de"_s, true},
        {u"http://example.org/a b"_s, true}, // a scheme says it is one
        {u"HTTPS://example.org"_s, true},
        {u"file:///tmp/missing.html"_s, true},
        {file, true}, // an existing file, though it has no dot
        {u"springfield dentist"_s, false},
        {u"springfield"_s, false},
        {u"dentist: springfield"_s, false},
        {u"1.5"_s, false},
        {u"example."_s, false},
        {u"   "_s, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsAddressText(c.text), c.address) << c.text.toStdString();
}

// Only http, https (in any letter case) and file addresses may start a browse. Script, data and
// ftp addresses and an empty URL are refused.
TEST(Address, OnlyWebAndFileAddressesAreAllowed)
{
    for (const char *allowed : {"http://a.org/", "HTTPS://a.org/", "file:///tmp/x.html"})
        EXPECT_TRUE(IsAllowedStartAddress(QUrl(QString::fromLatin1(allowed)))) << allowed;
    for (const char *refused : {"javascript:alert(1)", "data:text/html,<b>x</b>", "ftp://a.org/", ""})
        EXPECT_FALSE(IsAllowedStartAddress(QUrl(QString::fromLatin1(refused)))) << refused;
}

namespace harvexa {
namespace {

// The template path is only used for its folder; the `.qxt` file itself is never created.
TEST(AddressTest, TemplatesOpenLocalFilesOnlyInTheirFolder)
{
    QTemporaryDir dir;
    // `site` lies below the template's folder, so files in it count as inside, while
    // `../outside.html` resolves to the parent of the temporary folder.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("site")));
    const QString tmpl = dir.filePath(QStringLiteral("t.qxt"));
    QFile(dir.filePath(QStringLiteral("site/p1.html"))).open(QIODevice::WriteOnly);
    const struct
    {
        QUrl url;
        bool allowed;
    } cases[] = {
        {QUrl::fromLocalFile(dir.filePath(QStringLiteral("site/p1.html"))), true},
        {QUrl::fromLocalFile(dir.filePath(QStringLiteral("site/../site/p1.html"))), true},
        {QUrl::fromLocalFile(dir.filePath(QStringLiteral("../outside.html"))), false},
        {QUrl::fromLocalFile(QStringLiteral("/etc/passwd")), false},
        {QUrl(QStringLiteral("https://example.com/")), true},
        {QUrl(QStringLiteral("javascript:alert(1)")), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsAllowedTemplateStart(c.url, tmpl), c.allowed) << c.url.toString().toStdString();
}

// A run's pages open local files in one folder only, whatever way leads out
// of it; the folder is the template's unless the user started the run on a
// file outside it.
TEST(AddressTest, RunsOpenLocalFilesInTheirFolderOnly)
{
    // The layout has `t` as the template's folder and `site` inside it, a sibling `site-other`
    // whose name shares a prefix with `site`, a separate folder `u` and a `secret.html` at the
    // root.
    QTemporaryDir dir;
    QDir root(dir.path());
    ASSERT_TRUE(root.mkpath(QStringLiteral("t/site/sub")) && root.mkpath(QStringLiteral("t/site-other"))
                && root.mkpath(QStringLiteral("u")));
    for (const char *name : {"t/site/p1.html", "t/site/sub/p2.html", "t/site-other/p.html", "u/p1.html", "secret.html"})
        QFile(root.filePath(QLatin1String(name))).open(QIODevice::WriteOnly);
    // The link lies inside `t/site` but points at the root's `secret.html`. This checks that the
    // link is followed to where it leads, not judged by its own path.
    ASSERT_TRUE(
        QFile::link(root.filePath(QStringLiteral("secret.html")), root.filePath(QStringLiteral("t/site/link.html"))));
    const QString tmpl = root.filePath(QStringLiteral("t/t.qxt"));
    const auto file = [&root](const char *name) { return QUrl::fromLocalFile(root.filePath(QLatin1String(name))); };
    // `t` is the folder expected for runs started from the template, and `site` is the folder the
    // `IsFileInFolder` cases are measured against.
    const QString t = root.filePath(QStringLiteral("t")), site = root.filePath(QStringLiteral("t/site"));

    // A start inside the template's folder and a web start both keep the template's folder. A file
    // start outside it moves the folder to that file's own folder, here `u`.
    const struct
    {
        const char *name;
        QUrl start;
        QString folder;
    } starts[] = {
        {"the template's start address", file("t/site/p1.html"), t},
        {"a web page", QUrl(QStringLiteral("https://directory.example/")), t},
        {"a file the user chose outside the template's folder", file("u/p1.html"), root.filePath(QStringLiteral("u"))},
    };
    for (const auto &c : starts)
        EXPECT_EQ(RunFileFolder(c.start, tmpl), c.folder) << c.name;

    // The rows check that `p9.html` counts as inside even though it does not exist, so the path is
    // judged without requiring a file. A `..` that returns inside is accepted, one that ends in
    // `site-other` is not. `.../t/site-other/p.html` begins with the same characters as
    // `.../t/site`, so a plain string prefix test would wrongly accept it.
    const struct
    {
        const char *name;
        QUrl url;
        bool inside;
    } files[] = {
        {"a file in the folder", file("t/site/p1.html"), true},
        {"a file in a sub-folder", file("t/site/sub/p2.html"), true},
        {"a file not there yet", file("t/site/p9.html"), true},
        {"the way back in through ..", file("t/site/sub/../p1.html"), true},
        {"the way out through ..", file("t/site/../site-other/p.html"), false},
        {"a folder whose name starts alike", file("t/site-other/p.html"), false},
        {"a link that leads out", file("t/site/link.html"), false},
        {"a file elsewhere", QUrl::fromLocalFile(QStringLiteral("/etc/passwd")), false},
        {"a web page", QUrl(QStringLiteral("https://directory.example/site/p1.html")), false},
    };
    for (const auto &c : files)
        EXPECT_EQ(IsFileInFolder(c.url, site), c.inside) << c.name;
    // An empty folder holds no file, so every path is outside it.
    EXPECT_FALSE(IsFileInFolder(file("t/site/p1.html"), QString())) << "no folder holds nothing";
}

} // namespace
} // namespace harvexa
