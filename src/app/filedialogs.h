#pragma once
// The window's open and save dialogs as the desktop shows them. A desktop
// that runs xdg-desktop-portal (GNOME, KDE Plasma, most others) offers its own
// file chooser over D-Bus, with its bookmarks and recent folders, also to a
// program that Qt's platform integration does not connect to it; where none
// answers, the QFileDialog is shown as Qt shows it (the platform's dialog
// when Qt has one, Qt's own otherwise).
//
// The window sets its dialogs up as QFileDialog objects (title, mode, name
// filters, folder, file name, default suffix) and a test answers them without
// showing anything. Whichever dialog the user saw, the choice comes back into
// the QFileDialog: selectedFiles() and selectedNameFilter() read the same, and
// filterSelected() has been emitted for the chosen filter.
//
//   if (ExecFileDialog(dialog))
//       use(dialog.selectedFiles().first());

#include <QDBusArgument>
#include <QList>
#include <QString>

class QDBusConnection;
class QFileDialog;

namespace harvexa {

// Shows `dialog` modally, through the session bus's file chooser portal when
// there is one; true when the user accepted.
bool ExecFileDialog(QFileDialog &dialog);
// The same over `bus`; with no portal on it, Qt's dialog.
bool ExecFileDialog(QFileDialog &dialog, const QDBusConnection &bus);

// The portal's names and the shape of its filters, a(sa(us)): a name and its
// rules, each a glob pattern (type 0) or a MIME type (type 1).
namespace portal {

inline constexpr char16_t Service[] = u"org.freedesktop.portal.Desktop";
inline constexpr char16_t Path[] = u"/org/freedesktop/portal/desktop";
inline constexpr char16_t FileChooser[] = u"org.freedesktop.portal.FileChooser";
inline constexpr char16_t Request[] = u"org.freedesktop.portal.Request";

struct FilterRule
{
    uint type = 0;
    QString pattern;
    bool operator==(const FilterRule &) const = default;
};

struct Filter
{
    QString name;
    QList<FilterRule> rules;
    bool operator==(const Filter &) const = default;
};

// Makes the types known to Qt D-Bus; safe to call more than once.
void RegisterTypes();
// A QFileDialog name filter ("CSV files (*.csv *.txt)" or "*.qxt") as the portal takes it.
Filter FilterOf(const QString &nameFilter);

QDBusArgument &operator<<(QDBusArgument &argument, const FilterRule &rule);
const QDBusArgument &operator>>(const QDBusArgument &argument, FilterRule &rule);
QDBusArgument &operator<<(QDBusArgument &argument, const Filter &filter);
const QDBusArgument &operator>>(const QDBusArgument &argument, Filter &filter);

} // namespace portal
} // namespace harvexa

Q_DECLARE_METATYPE(harvexa::portal::FilterRule)
Q_DECLARE_METATYPE(harvexa::portal::Filter)
