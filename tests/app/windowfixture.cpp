/*
 * Stands in for the window's interactive calls: each message and About text is recorded in the
 * window's public fields, along with the status bar's first panel at that moment, while file
 * dialogs, questions and external URLs are answered from test-set values. The fixture stores
 * quick-capture preferences in the folder's settings file when it is built. start then creates the
 * window on that folder, copies the restore answer onto it, runs its start-up and waits for the
 * engine. The template helpers copy an example site into the temporary folder and append a URL
 * section pointing at it.
 */
#include "windowfixture.h"

#include "app/windowsettings.h"
#include "browser/waits.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace harvexa::test {

QAction *action(QWidget &window, const QString &name)
{
    // findChild searches all descendants by objectName; on a miss it records a non-fatal failure
    // and still returns null.
    auto *found = window.findChild<QAction *>(name);
    EXPECT_NE(found, nullptr) << qPrintable(name);
    return found;
}

TemplateState TestWindow::templateState() const
{
    const std::shared_ptr<const TemplateState> snapshot = document().snapshot();
    return snapshot ? *snapshot : TemplateState();
}

QStringList TestWindow::messageTexts() const
{
    QStringList texts;
    for (const Message &m : messages)
        texts << m.text;
    return texts;
}

void TestWindow::messageBox(QMessageBox::Icon icon, const QString &title, const QString &text)
{
    messages.push_back({icon, title, text, QString(), statusPanel(0)->text()});
}

void TestWindow::showMessageLater(const QString &text)
{
    messages.push_back({QMessageBox::NoIcon, ProductName, text, QString(), statusPanel(0)->text()});
    // The message is recorded either way; the base class shows its own box only when a test asks
    // for it.
    if (showsBoxesLater)
        TQuenAddonPage::showMessageLater(text);
}

void TestWindow::aboutBox(const QString &text, const QString &details)
{
    messages.push_back({QMessageBox::NoIcon, QStringLiteral("About Harvexa"), text, details, statusPanel(0)->text()});
    if (showsAboutBox)
        TQuenAddonPage::aboutBox(text, details);
}

bool TestWindow::execDialog(QFileDialog &dialog)
{
    // Counted before answering, so cancelled dialogs count too.
    ++dialogsShown;
    return answerDialog(dialog);
}

bool TestWindow::openExternal(const QUrl &url)
{
    opened << url;
    return openSucceeds;
}

WindowTest::WindowTest()
{
    Preferences quick;
    quick.quickCapture = true;
    // Written before any window exists, so the window made by start reads these preferences; a
    // test wanting others must store them before calling start.
    WindowSettings(settingsFile()).setPreferences(quick);
}

TestWindow &WindowTest::start(const QString &templatePath)
{
    EXPECT_TRUE(m_folder.isValid());
    m_window = std::make_unique<TestWindow>(
        WindowSetup{folder(), templatePath, folder() + QStringLiteral("session.journal"), settingsFile()});
    // Set before start-up runs, since start-up may already ask the restore question.
    m_window->restoreAnswer = m_restoreAnswer;
    m_window->startWhenReady();
    waitForPage();
    return *m_window;
}

QString WindowTest::exampleTemplateStartingAtPage1()
{
    QFile example(QStringLiteral(HARVEXA_EXAMPLES "/directory.qxt"));
    EXPECT_TRUE(example.open(QIODevice::ReadOnly));
    // A template may open local files only in its own folder.
    const QDir site(QStringLiteral(HARVEXA_EXAMPLES "/site"));
    EXPECT_TRUE(QDir(folder()).mkpath(QStringLiteral("site")));
    // Only the site's top-level files are copied; subfolders are not.
    for (const QString &page : site.entryList(QDir::Files))
        QFile::copy(site.filePath(page), folder() + QStringLiteral("site/") + page);
    // The appended [WebSource] section points at a file: URL for site/page1.html inside the
    // temporary folder, so the template opens the copied page.
    return writeTemplate(QStringLiteral("directory.qxt"),
                         QString::fromUtf8(example.readAll()) + QStringLiteral("\n[WebSource]\nURL=")
                             + QUrl::fromLocalFile(folder() + QStringLiteral("site/page1.html")).toString()
                             + QStringLiteral("\n"));
}

QString WindowTest::exampleDetailTemplateStartingAt(const QString &page)
{
    const QDir site(QStringLiteral(HARVEXA_EXAMPLES "/detail-site"));
    // The empty entry copies the site's root and the second its entries folder; for example,
    // entries/blue-cafe.html lands in detail-site/entries/.
    for (const QString &sub : {QString(), QStringLiteral("entries")}) {
        EXPECT_TRUE(QDir(folder()).mkpath(QStringLiteral("detail-site/") + sub));
        const QDir from(site.filePath(sub));
        for (const QString &file : from.entryList(QDir::Files))
            QFile::copy(from.filePath(file), folder() + QStringLiteral("detail-site/") + sub + u'/' + file);
    }
    QFile example(QStringLiteral(HARVEXA_EXAMPLES "/details.qxt"));
    EXPECT_TRUE(example.open(QIODevice::ReadOnly));
    return writeTemplate(QStringLiteral("details.qxt"),
                         QString::fromUtf8(example.readAll()) + QStringLiteral("\n[WebSource]\nURL=")
                             + QUrl::fromLocalFile(folder() + QStringLiteral("detail-site/") + page).toString()
                             + u'\n');
}

void WindowTest::waitForPage()
{
    EXPECT_TRUE(WaitForReady(m_window->engine(), LoadTimeoutMs));
}

QString WindowTest::writeFile(const QString &name, const QByteArray &content)
{
    const QString path = folder() + name;
    QFile file(path);
    // The QFile closes when it leaves scope, so the content is flushed before the caller uses the
    // path.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return path;
}

QString WindowTest::writeTemplate(const QString &name, const QString &ini)
{
    return writeFile(name, ini.toUtf8());
}

QVariant WindowTest::evaluate(const QString &script)
{
    struct Answer
    {
        bool arrived = false;
        QVariant value;
    };
    // Shared ownership keeps the answer alive if the callback arrives after a timed-out wait has
    // returned.
    auto answer = std::make_shared<Answer>();
    child<QWebEngineView>(QStringLiteral("wb"))->page()->runJavaScript(script, [answer](const QVariant &value) {
        answer->value = value;
        answer->arrived = true;
    });
    // After a timeout the expectation fails and an invalid QVariant is returned.
    EXPECT_TRUE(QTest::qWaitFor([answer] { return answer->arrived; }, LoadTimeoutMs));
    return answer->value;
}

} // namespace harvexa::test
