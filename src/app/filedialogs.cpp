#include "app/filedialogs.h"

#include "browser/waits.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QUrl>

#include <optional>

namespace harvexa {

using namespace Qt::StringLiterals;

namespace portal {

void RegisterTypes()
{
    static const bool registered = [] {
        qDBusRegisterMetaType<FilterRule>();
        qDBusRegisterMetaType<QList<FilterRule>>();
        qDBusRegisterMetaType<Filter>();
        qDBusRegisterMetaType<QList<Filter>>();
        return true;
    }();
    Q_UNUSED(registered);
}

Filter FilterOf(const QString &nameFilter)
{
    // "Name (*.a *.b)" names its patterns in parentheses; a bare "*.qxt" is its own pattern list.
    static const QRegularExpression withName(u"^(.*)\\(([^()]*)\\)\\s*$"_s);
    const QRegularExpressionMatch match = withName.match(nameFilter);
    const QString patterns = match.hasMatch() ? match.captured(2) : nameFilter;
    Filter filter;
    filter.name = nameFilter.trimmed();
    for (const QString &pattern : patterns.split(u' ', Qt::SkipEmptyParts))
        filter.rules.append({0, pattern});
    return filter;
}

QDBusArgument &operator<<(QDBusArgument &argument, const FilterRule &rule)
{
    argument.beginStructure();
    argument << rule.type << rule.pattern;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, FilterRule &rule)
{
    argument.beginStructure();
    argument >> rule.type >> rule.pattern;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const Filter &filter)
{
    argument.beginStructure();
    argument << filter.name << filter.rules;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, Filter &filter)
{
    argument.beginStructure();
    argument >> filter.name >> filter.rules;
    argument.endStructure();
    return argument;
}

} // namespace portal

// One request to the portal: its Response signal, or its end when the call
// fails or the portal goes away.
class PortalRequest : public QObject
{
    Q_OBJECT

public:
    bool answered = false;
    bool failed = false; // the portal could not show a dialog: Qt's own is shown instead
    uint code = 2;
    QVariantMap results;

    void fail()
    {
        failed = true;
        Q_EMIT done();
    }

Q_SIGNALS:
    void done();

public Q_SLOTS:
    void response(uint responseCode, const QVariantMap &responseResults)
    {
        if (answered)
            return;
        answered = true;
        code = responseCode;
        results = responseResults;
        Q_EMIT done();
    }
};

namespace {

bool hasPortal(const QDBusConnection &bus)
{
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QString service = QString::fromUtf16(portal::Service);
    if (bus.interface()->isServiceRegistered(service).value())
        return true;
    return bus.interface()->activatableServiceNames().value().contains(service);
}

// The portal places its dialog over ours when it knows the window.
QString parentWindowId(const QFileDialog &dialog)
{
    const QWidget *parent = dialog.parentWidget() ? dialog.parentWidget()->window() : nullptr;
    if (parent && QGuiApplication::platformName() == u"xcb")
        return u"x11:"_s + QString::number(parent->winId(), 16);
    return {};
}

QVariantMap requestOptions(const QFileDialog &dialog, const QString &token)
{
    QVariantMap options{{u"handle_token"_s, token}, {u"modal"_s, true}};
    QList<portal::Filter> filters;
    for (const QString &nameFilter : dialog.nameFilters())
        filters.append(portal::FilterOf(nameFilter));
    if (!filters.isEmpty()) {
        options.insert(u"filters"_s, QVariant::fromValue(filters));
        const qsizetype current = dialog.nameFilters().indexOf(dialog.selectedNameFilter());
        if (current >= 0)
            options.insert(u"current_filter"_s, QVariant::fromValue(filters[current]));
    }
    // A path as the portal takes it: bytes, nul-terminated.
    options.insert(u"current_folder"_s, QFile::encodeName(dialog.directory().absolutePath()).append('\0'));
    if (dialog.acceptMode() == QFileDialog::AcceptSave) {
        const QString name = QFileInfo(dialog.selectedFiles().value(0)).fileName();
        if (!name.isEmpty())
            options.insert(u"current_name"_s, name);
    } else {
        options.insert(u"multiple"_s, dialog.fileMode() == QFileDialog::ExistingFiles);
        options.insert(u"directory"_s, dialog.fileMode() == QFileDialog::Directory);
    }
    return options;
}

// The user's choice, written into the dialog as its own widgets would have left it.
void takeChoice(QFileDialog &dialog, const QVariantMap &results)
{
    const QStringList uris = results.value(u"uris"_s).toStringList();
    QString file = QUrl(uris.value(0)).toLocalFile();
    const QVariant filterValue = results.value(u"current_filter"_s);
    if (filterValue.canConvert<QDBusArgument>()) {
        const auto chosen = qdbus_cast<portal::Filter>(filterValue.value<QDBusArgument>());
        for (const QString &nameFilter : dialog.nameFilters()) {
            if (portal::FilterOf(nameFilter) == chosen) {
                dialog.selectNameFilter(nameFilter);
                Q_EMIT dialog.filterSelected(nameFilter);
                break;
            }
        }
    }
    if (dialog.acceptMode() == QFileDialog::AcceptSave && QFileInfo(file).suffix().isEmpty()
        && !dialog.defaultSuffix().isEmpty())
        file += u'.' + dialog.defaultSuffix();
    dialog.selectFile(file);
}

// The dialog through the portal; nothing when the portal cannot show one.
std::optional<bool> execPortalDialog(QFileDialog &dialog, const QDBusConnection &bus)
{
    if (!hasPortal(bus))
        return std::nullopt;
    portal::RegisterTypes();
    static int requests = 0;
    const QString token = u"harvexa%1"_s.arg(++requests);
    const QString sender = bus.baseService().mid(1).replace(u'.', u'_');
    QString requestPath = QString::fromUtf16(portal::Path) + u"/request/"_s + sender + u'/' + token;
    const QString service = QString::fromUtf16(portal::Service);
    const QString requestInterface = QString::fromUtf16(portal::Request);

    PortalRequest request;
    QDBusConnection connection = bus;
    // Listening before the call: the answer may come before the call's reply.
    connection.connect(service, requestPath, requestInterface, u"Response"_s, &request,
                       SLOT(response(uint, QVariantMap)));
    QDBusMessage call = QDBusMessage::createMethodCall(
        service, QString::fromUtf16(portal::Path), QString::fromUtf16(portal::FileChooser),
        dialog.acceptMode() == QFileDialog::AcceptSave ? u"SaveFile"_s : u"OpenFile"_s);
    call << parentWindowId(dialog) << dialog.windowTitle() << requestOptions(dialog, token);
    QDBusPendingCallWatcher watcher(connection.asyncCall(call, -1));
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &request, [&] {
        const QDBusPendingReply<QDBusObjectPath> reply = watcher;
        if (reply.isError())
            return request.fail();
        // An older portal chooses the request's path itself.
        const QString handle = reply.value().path();
        if (handle != requestPath && !request.answered) {
            connection.disconnect(service, requestPath, requestInterface, u"Response"_s, &request,
                                  SLOT(response(uint, QVariantMap)));
            requestPath = handle;
            connection.connect(service, requestPath, requestInterface, u"Response"_s, &request,
                               SLOT(response(uint, QVariantMap)));
        }
    });
    QDBusServiceWatcher gone(service, connection, QDBusServiceWatcher::WatchForUnregistration);
    QObject::connect(&gone, &QDBusServiceWatcher::serviceUnregistered, &request, [&request] {
        if (!request.answered)
            request.response(2, {});
    });

    // The portal's dialog is modal to our window only where the portal knows
    // it: an invisible modal window keeps the user's input away from ours meanwhile.
    QWidget blocker(dialog.parentWidget() ? dialog.parentWidget()->window() : nullptr, Qt::Dialog);
    blocker.setAttribute(Qt::WA_DontShowOnScreen);
    blocker.setWindowModality(Qt::ApplicationModal);
    blocker.show();
    QEventLoop loop;
    QObject::connect(&request, &PortalRequest::done, &loop, &QEventLoop::quit);
    if (!request.answered && !request.failed)
        ExecWait(loop);
    blocker.hide();
    connection.disconnect(service, requestPath, requestInterface, u"Response"_s, &request,
                          SLOT(response(uint, QVariantMap)));

    if (request.failed)
        return std::nullopt;
    if (request.code != 0 || request.results.value(u"uris"_s).toStringList().isEmpty())
        return false;
    takeChoice(dialog, request.results);
    return true;
}

} // namespace

bool ExecFileDialog(QFileDialog &dialog)
{
    // No one to answer a dialog without a display.
    const QString platform = QGuiApplication::platformName();
    if (platform == u"offscreen" || platform == u"minimal")
        return dialog.exec() == QDialog::Accepted;
    return ExecFileDialog(dialog, QDBusConnection::sessionBus());
}

bool ExecFileDialog(QFileDialog &dialog, const QDBusConnection &bus)
{
    if (const auto accepted = execPortalDialog(dialog, bus))
        return *accepted;
    // The dialogs are built as Qt's own so that they can be answered unseen;
    // shown, they may be the platform's.
    dialog.setOption(QFileDialog::DontUseNativeDialog, false);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace harvexa

#include "filedialogs.moc"
