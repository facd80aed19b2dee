#pragma once
// A main window whose message boxes, file dialogs and system URL handler are
// answered by the test, on a temporary program folder, started as the program
// starts it. Its settings live in that folder, never in the user's.

#include "app/mainwindow.h"
#include "app/preferencesdialog.h"
#include "app/templatedocument.h"

#include <QFileDialog>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <memory>
#include <vector>

// Readable failure output for Qt strings.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace harvexa::test {

// The window's menu entry or command by its objectName; a failure when there is none.
QAction *action(QWidget &window, const QString &name);

class TestWindow : public TQuenAddonPage
{
public:
    using TQuenAddonPage::TQuenAddonPage;

    // The template the next capture takes (the open template's snapshot);
    // without one, a template with no name, which a capture refuses.
    TemplateState templateState() const;

    struct Message
    {
        QMessageBox::Icon icon;
        QString title;
        QString text;
        QString details; // under the text, in the About box
        QString status; // the status bar's first panel while it was shown
    };
    std::vector<Message> messages;
    QStringList messageTexts() const;

    // Answers each file dialog; cancels unless a test says otherwise.
    std::function<bool(QFileDialog &)> answerDialog = [](QFileDialog &) { return false; };
    int dialogsShown = 0;

    // Answers the Preferences dialog; cancels unless a test says otherwise.
    std::function<bool(PreferencesDialog &)> answerPreferences = [](PreferencesDialog &) { return false; };

    QList<QUrl> opened;
    bool openSucceeds = true;

    // The answer to the unsaved-rows question on closing, and how often it was asked.
    QMessageBox::StandardButton unsavedAnswer = QMessageBox::Discard;
    int unsavedAsked = 0;
    // The answer to the window's other questions (unsaved template edits), and what they asked.
    QMessageBox::StandardButton questionAnswer = QMessageBox::Discard;
    QStringList questions;

    // The answer to the restore question at start-up; how many rows it offered, and its questions.
    bool restoreAnswer = false;
    QList<int> restoreAsked;
    QStringList restoreQuestions;

    // The messages that do not wait for their answer are kept in `messages`
    // too; with this, the window also shows its own box for them.
    bool showsBoxesLater = false;
    // The About box is kept in `messages`; with this, the window also runs
    // its own, which the test must close.
    bool showsAboutBox = false;

protected:
    void messageBox(QMessageBox::Icon icon, const QString &title, const QString &text) override;
    void showMessageLater(const QString &text) override;
    void aboutBox(const QString &text, const QString &details) override;
    bool execDialog(QFileDialog &dialog) override;
    bool openExternal(const QUrl &url) override;
    bool execPreferences(PreferencesDialog &dialog) override { return answerPreferences(dialog); }
    QMessageBox::StandardButton askQuestion(const QString &text, QMessageBox::StandardButtons,
                                            QMessageBox::StandardButton) override
    {
        questions << text;
        return questionAnswer;
    }
    bool askRestoreRows(int rows, const QString &question) override
    {
        restoreAsked.append(rows);
        restoreQuestions.append(question);
        return restoreAnswer;
    }
    QMessageBox::StandardButton askUnsavedRows() override
    {
        ++unsavedAsked;
        return unsavedAnswer;
    }
};

class WindowTest : public ::testing::Test
{
protected:
    // The windows start with Quick capture on: a capture that held 2.5 s for
    // each title caption would only make the tests slow. The tests of the
    // captions store the preferences they want.
    WindowTest();

    // Generous: a loaded machine may take seconds to start Chromium.
    static constexpr int LoadTimeoutMs = 20000;

    // Creates the window on the temporary program folder, runs its start-up
    // and waits for the start page (or the template's page).
    TestWindow &start(const QString &templatePath = QString());
    // What the next window started answers when it offers to restore rows.
    bool m_restoreAnswer = false;
    // Writes a file into the program folder; returns its path.
    QString writeFile(const QString &name, const QByteArray &content);
    // A template file with the given INI text.
    QString writeTemplate(const QString &name, const QString &ini);
    // The example directory's template, written into the program folder with
    // the example site, copied beside it, starting at its first page.
    QString exampleTemplateStartingAtPage1();
    // The example template that reads detail pages, written with its site
    // (the list pages and the entries' own pages) into the program folder,
    // starting at `page` of the site ("list1.html", "entries/blue-cafe.html").
    QString exampleDetailTemplateStartingAt(const QString &page);
    void waitForPage();
    // Evaluates a script in the page's main world and returns its value.
    QVariant evaluate(const QString &script);

    template <typename T>
    T *child(const QString &name) const
    {
        T *found = m_window->findChild<T *>(name);
        EXPECT_NE(found, nullptr) << qPrintable(name);
        return found;
    }

    QString folder() const { return m_folder.path() + QLatin1Char('/'); }
    // Where the windows of this test keep their settings.
    QString settingsFile() const { return folder() + QStringLiteral("settings.ini"); }

    QTemporaryDir m_folder;
    std::unique_ptr<TestWindow> m_window;
};

} // namespace harvexa::test
