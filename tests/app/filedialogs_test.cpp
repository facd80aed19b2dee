// The window's file dialogs through the desktop's file chooser portal: a
// portal of the test's own on a private bus answers, as xdg-desktop-portal
// does, with a Response signal on the request's object.

#include "app/filedialogs.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDir>
#include <QFileDialog>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace harvexa::test {
namespace {

using namespace Qt::StringLiterals;

// Stands in for the portal's FileChooser interface. Both slots record the call's method, title and
// options and return a request path, then send a Response on that path. A test therefore sets code
// and results before it runs a dialog, and reads method, title and options afterwards.
class FakePortal : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.FileChooser")

public:
    explicit FakePortal(const QDBusConnection &bus) : m_bus(bus) {}

    QString method;
    QString title;
    QVariantMap options;
    // What the user does: 0 chose, 1 cancelled.
    uint code = 0;
    // Sent back as the Response's results, such as "uris" and "current_filter". The map stays in
    // place for every later call until the test replaces it.
    QVariantMap results;

public Q_SLOTS:
    // The first argument, the parent window handle, is ignored. The QDBusMessage argument lets
    // answer read the caller's name.
    QDBusObjectPath OpenFile(const QString &, const QString &dialogTitle, const QVariantMap &requestOptions,
                             const QDBusMessage &message)
    {
        return answer(u"OpenFile"_s, dialogTitle, requestOptions, message);
    }
    QDBusObjectPath SaveFile(const QString &, const QString &dialogTitle, const QVariantMap &requestOptions,
                             const QDBusMessage &message)
    {
        return answer(u"SaveFile"_s, dialogTitle, requestOptions, message);
    }

private:
    QDBusObjectPath answer(const QString &called, const QString &dialogTitle, const QVariantMap &requestOptions,
                           const QDBusMessage &message)
    {
        method = called;
        title = dialogTitle;
        options = requestOptions;
        // Builds the request path from the caller's bus name, without its leading colon and with
        // dots turned into underscores, followed by the handle_token the client sent. For example,
        // ":1.5" with token "t1" gives Path + "/request/1_5/t1".
        const QString path = QString::fromUtf16(portal::Path) + u"/request/"_s
                             + message.service().mid(1).replace(u'.', u'_') + u'/'
                             + requestOptions.value(u"handle_token"_s).toString();
        // The user answers later, after the call has returned.
        QTimer::singleShot(0, this, [this, path] {
            QDBusMessage response
                = QDBusMessage::createSignal(path, QString::fromUtf16(portal::Request), u"Response"_s);
            // code and results are read when the timer fires, not when the call arrives.
            response << code << results;
            m_bus.send(response);
        });
        return QDBusObjectPath(path);
    }

    QDBusConnection m_bus;
};

class PortalTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // With --print-address, the daemon writes its bus address as a line of output, which is
        // read below once the process can be read from.
        m_daemon.start(u"dbus-daemon"_s, {u"--session"_s, u"--nofork"_s, u"--print-address"_s});
        if (!m_daemon.waitForStarted(10000) || !m_daemon.waitForReadyRead(10000))
            GTEST_SKIP() << "no dbus-daemon to run a private bus";
        m_address = QString::fromUtf8(m_daemon.readLine().trimmed());
        portal::RegisterTypes();
    }
    void TearDown() override
    {
        // Named connections are dropped before the daemon ends. Otherwise a later connectToBus
        // under the same name would return the stale connection.
        QDBusConnection::disconnectFromBus(u"portal"_s);
        QDBusConnection::disconnectFromBus(u"client"_s);
        m_daemon.terminate();
        m_daemon.waitForFinished(10000);
    }
    // connectToBus returns the existing connection when one of that name is already open, so
    // repeated bus(u"client"_s) calls share one connection.
    QDBusConnection bus(const QString &name) const { return QDBusConnection::connectToBus(m_address, name); }

    QProcess m_daemon;
    QString m_address;
};

// A save through the portal: the dialog's title, types, folder and name go
// to the portal; the file and type chosen there come back into the dialog,
// with the chosen type's extension added as Qt's own dialog adds it.
TEST_F(PortalTest, SaveAndOpenGoThroughThePortal)
{
    QTemporaryDir dir;
    QDBusConnection portalBus = bus(u"portal"_s);
    ASSERT_TRUE(portalBus.isConnected());
    // The fake is registered under the portal's service name and object path before any dialog
    // runs, so that the client's calls reach it.
    FakePortal fake(portalBus);
    ASSERT_TRUE(portalBus.registerService(QString::fromUtf16(portal::Service)));
    ASSERT_TRUE(portalBus.registerObject(QString::fromUtf16(portal::Path), &fake, QDBusConnection::ExportAllSlots));

    const QStringList filters{u"Excel CSV format (*.csv)"_s, u"JSON Lines (*.jsonl)"_s};
    QFileDialog save(nullptr, u"Save rows"_s);
    save.setOption(QFileDialog::DontUseNativeDialog);
    save.setAcceptMode(QFileDialog::AcceptSave);
    save.setNameFilters(filters);
    save.setDefaultSuffix(u"csv"_s);
    save.setDirectory(dir.path());
    save.selectFile(u"Harvexa Data"_s);
    // Keeps the default suffix in step with the chosen filter, so the portal's answer of the JSON
    // Lines filter turns "rows" into "rows.jsonl".
    QObject::connect(&save, &QFileDialog::filterSelected, &save, [&save](const QString &filter) {
        save.setDefaultSuffix(filter.contains(u"jsonl"_s) ? u"jsonl"_s : u"csv"_s);
    });
    fake.results = {{u"uris"_s, QStringList{QUrl::fromLocalFile(dir.filePath(u"rows"_s)).toString()}},
                    {u"current_filter"_s, QVariant::fromValue(portal::FilterOf(filters[1]))}};

    ASSERT_TRUE(ExecFileDialog(save, bus(u"client"_s)));
    EXPECT_EQ(fake.method, u"SaveFile"_s);
    EXPECT_EQ(fake.title, u"Save rows"_s);
    // current_name carries the default suffix of the filter selected at the time: "Harvexa Data"
    // plus ".csv".
    EXPECT_EQ(fake.options.value(u"current_name"_s).toString(), u"Harvexa Data.csv"_s);
    // The folder is sent as a byte string in the local file name encoding, with a terminating null
    // byte.
    EXPECT_EQ(fake.options.value(u"current_folder"_s).toByteArray(), QFile::encodeName(dir.path()) + '\0');
    const auto sent = qdbus_cast<QList<portal::Filter>>(fake.options.value(u"filters"_s).value<QDBusArgument>());
    // Each filter is sent as its caption with one glob pattern of type 0.
    EXPECT_EQ(sent, (QList<portal::Filter>{{filters[0], {{0, u"*.csv"_s}}}, {filters[1], {{0, u"*.jsonl"_s}}}}));
    EXPECT_EQ(save.selectedFiles(), QStringList{dir.filePath(u"rows.jsonl"_s)});
    EXPECT_EQ(save.selectedNameFilter(), filters[1]);

    // Opening: the file chosen; then the user cancels.
    QFileDialog open(nullptr, u"Open a template"_s);
    open.setOption(QFileDialog::DontUseNativeDialog);
    open.setFileMode(QFileDialog::ExistingFile);
    open.setNameFilter(u"*.qxt"_s);
    const QString chosen = dir.filePath(u"t.qxt"_s);
    QFile file(chosen);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    fake.results = {{u"uris"_s, QStringList{QUrl::fromLocalFile(chosen).toString()}}};
    ASSERT_TRUE(ExecFileDialog(open, bus(u"client"_s)));
    EXPECT_EQ(fake.method, u"OpenFile"_s);
    EXPECT_FALSE(fake.options.value(u"multiple"_s).toBool());
    EXPECT_EQ(open.selectedFiles(), QStringList{chosen});

    // A Response code of 1 means the user cancelled, so the dialog is not accepted even though
    // results still name a file.
    fake.code = 1;
    EXPECT_FALSE(ExecFileDialog(open, bus(u"client"_s)));
}

// Without a portal on the bus, Qt's dialog is shown.
TEST_F(PortalTest, WithoutAPortalQtsDialogIsShown)
{
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    bool shown = false;
    // The zero timer fires inside the dialog's own event loop, so it sees whether the dialog is
    // visible, and rejecting the dialog ends that loop.
    QTimer::singleShot(0, &dialog, [&] {
        shown = dialog.isVisible();
        dialog.reject();
    });
    EXPECT_FALSE(ExecFileDialog(dialog, bus(u"client"_s)));
    EXPECT_TRUE(shown);
}

} // namespace
} // namespace harvexa::test

#include "filedialogs_test.moc"
