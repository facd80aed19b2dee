#include "app/application.h"

#include "app/appinfo.h"
#include "app/mainwindow.h"
#include "browser/enginesetup.h"

#include <QApplication>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace harvexa {

QString ProgramFolderOf(const QString &applicationDirPath)
{
    return applicationDirPath.endsWith(u'/') ? applicationDirPath : applicationDirPath + u'/';
}

int RunApplication(int argc, char *argv[])
{
    // Without a GPU to use (no display of its own, or run as root in a
    // container) Chromium's GPU process only adds noise and start-up time.
    bool disableGpu = qgetenv("QT_QPA_PLATFORM") == "offscreen";
#ifdef Q_OS_UNIX
    disableGpu = disableGpu || geteuid() == 0;
#endif
    PrepareEngineProcess(disableGpu);

    QApplication app(argc, argv);
    QApplication::setApplicationName(ProductName);
    QApplication::setApplicationVersion(ProgramVersion);

    const QStringList arguments = QApplication::arguments();
    TQuenAddonPage window(
        {ProgramFolderOf(QApplication::applicationDirPath()), arguments.value(1), QString(), QString()});
    QApplication::setWindowIcon(window.windowIcon());
    window.startWhenReady();
    window.show();
    return QApplication::exec();
}

} // namespace harvexa
