/*
 * Stores the window's remembered state and the user's preferences in one QSettings object, under
 * fixed keys. The object is either the program's usual settings store or an INI file given by
 * name. Getters fall back to defaults when a value is missing or unusable. The folder and
 * preference setters call sync so their values are written to storage straight away.
 */
#include "app/windowsettings.h"

#include "app/appinfo.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>

namespace harvexa {

using namespace Qt::StringLiterals;

namespace {

// The part before the slash names the INI group each value is written under.
const QString GeometryKey = u"window/geometry"_s;
const QString SplitterKey = u"window/resultsSplitter"_s;
const QString QuickCaptureKey = u"preferences/quickCapture"_s;
const QString PhoneRegionKey = u"preferences/phoneRegion"_s;
const QString PageTimeoutKey = u"preferences/pageTimeoutSeconds"_s;

QString folderKey(WindowSettings::Dialog dialog)
{
    // Each dialog has its own key. Any value other than OpenTemplate uses the save folder.
    return dialog == WindowSettings::Dialog::OpenTemplate ? u"dialogs/openFolder"_s : u"dialogs/saveFolder"_s;
}

} // namespace

// An empty name selects the native store for organisation and application ProductName. Any other
// name is read and written as an INI file at that path.
WindowSettings::WindowSettings(const QString &fileName)
    : m_settings(fileName.isEmpty() ? std::make_unique<QSettings>(ProductName, ProductName)
                                    : std::make_unique<QSettings>(fileName, QSettings::IniFormat))
{}

WindowSettings::~WindowSettings() = default;

QString WindowSettings::fileName() const
{
    return m_settings->fileName();
}

QByteArray WindowSettings::windowGeometry() const
{
    return m_settings->value(GeometryKey).toByteArray();
}

void WindowSettings::setWindowGeometry(const QByteArray &geometry)
{
    m_settings->setValue(GeometryKey, geometry);
}

QByteArray WindowSettings::resultsSplitter() const
{
    return m_settings->value(SplitterKey).toByteArray();
}

void WindowSettings::setResultsSplitter(const QByteArray &state)
{
    m_settings->setValue(SplitterKey, state);
}

QString WindowSettings::lastFolder(Dialog dialog) const
{
    return m_settings->value(folderKey(dialog)).toString();
}

void WindowSettings::setLastFolder(Dialog dialog, const QString &folder)
{
    m_settings->setValue(folderKey(dialog), folder);
}

void WindowSettings::openInLastFolder(QFileDialog &dialog, Dialog which, const QString &fallback) const
{
    const QString last = lastFolder(which);
    // A folder that no longer exists is passed over for the fallback. When there is neither, the
    // dialog keeps whatever folder it already had.
    if (!last.isEmpty() && QDir(last).exists())
        dialog.setDirectory(last);
    else if (!fallback.isEmpty())
        dialog.setDirectory(fallback);
}

void WindowSettings::rememberFolderOf(Dialog which, const QString &chosenFile)
{
    // Only the folder holding the chosen file is stored, as an absolute path, so
    // "/home/u/rows.csv" stores "/home/u".
    setLastFolder(which, QFileInfo(chosenFile).absolutePath());
    m_settings->sync();
}

Preferences WindowSettings::preferences() const
{
    Preferences preferences;
    // A missing value reads as the struct's own default, which is off.
    preferences.quickCapture = m_settings->value(QuickCaptureKey, preferences.quickCapture).toBool();
    // The region is normalised on reading, so a stored " de " comes back as "DE".
    preferences.phoneRegion = m_settings->value(PhoneRegionKey).toString().trimmed().toUpper();
    bool ok = false;
    const int seconds = m_settings->value(PageTimeoutKey).toInt(&ok);
    // A value that is not a number, or falls outside 1 to 86400 seconds (such as 0 or 90000),
    // leaves the default of 60.
    if (ok && seconds >= Preferences::MinPageTimeoutSeconds && seconds <= Preferences::MaxPageTimeoutSeconds)
        preferences.pageTimeoutSeconds = seconds;
    return preferences;
}

void WindowSettings::setPreferences(const Preferences &preferences)
{
    // The values are written as given; the range check happens only when preferences() reads them
    // back.
    m_settings->setValue(QuickCaptureKey, preferences.quickCapture);
    m_settings->setValue(PhoneRegionKey, preferences.phoneRegion);
    m_settings->setValue(PageTimeoutKey, preferences.pageTimeoutSeconds);
    m_settings->sync();
}

} // namespace harvexa
