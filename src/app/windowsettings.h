#pragma once
// What the window remembers between runs, in one place: its size and place,
// the results tab's splitter, the folders its open and save dialogs showed
// last, and the user's preferences. Everything else the program does is
// shaped by the template alone.
//
//   WindowSettings settings;                    // the user's settings
//   WindowSettings settings(u"/tmp/t.ini"_s);   // a file of its own (tests)
//   settings.setPreferences(prefs);
//
// Values are written at once; a missing or unreadable value reads as its default.

#include "values/recordcleaner.h"

#include <QByteArray>
#include <QString>

#include <memory>

class QFileDialog;
class QSettings;

namespace harvexa {

// The user's choices in the Preferences dialog.
struct Preferences
{
    // The capture does not hold for the scrolling title captions; the short
    // pause after a page turn stays.
    bool quickCapture = false;
    // A two-letter region: phone numbers of Phones fields become E.164. Empty: off.
    QString phoneRegion;
    // A page that does not complete within this time ends the wait for it.
    int pageTimeoutSeconds = 60;

    // The value cleaners a capture applies (and the preview shows).
    CleanOptions cleaning() const { return {phoneRegion, false}; }

    static constexpr int MinPageTimeoutSeconds = 1;
    static constexpr int MaxPageTimeoutSeconds = 24 * 3600;

    bool operator==(const Preferences &) const = default;
};

class WindowSettings
{
public:
    // The folders the window's file dialogs remember, one each.
    enum class Dialog { OpenTemplate, SaveRows };

    // fileName empty: the user's settings of the program (QSettings' place
    // for organisation and application "Harvexa").
    explicit WindowSettings(const QString &fileName = QString());
    ~WindowSettings();
    WindowSettings(const WindowSettings &) = delete;
    WindowSettings &operator=(const WindowSettings &) = delete;

    QString fileName() const;

    // QWidget::saveGeometry() of the main window; empty when none was saved.
    QByteArray windowGeometry() const;
    void setWindowGeometry(const QByteArray &geometry);
    // QSplitter::saveState() of the results tab's grid and detail pane.
    QByteArray resultsSplitter() const;
    void setResultsSplitter(const QByteArray &state);

    // The folder the dialog showed when it was last accepted; empty: none yet.
    QString lastFolder(Dialog dialog) const;
    void setLastFolder(Dialog dialog, const QString &folder);
    // Points `dialog` at the folder `which` showed when last accepted while
    // that folder exists, otherwise at `fallback` when one is given.
    void openInLastFolder(QFileDialog &dialog, Dialog which, const QString &fallback = QString()) const;
    // Remembers the folder of the file the user chose in `which`.
    void rememberFolderOf(Dialog which, const QString &chosenFile);

    // Out-of-range values read as their defaults.
    Preferences preferences() const;
    void setPreferences(const Preferences &preferences);

private:
    std::unique_ptr<QSettings> m_settings;
};

} // namespace harvexa
