#include "app/batch.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    // Command-line dispatch: the headless commands run without a window.
    if (const auto status = harvexa::RunHeadlessCommand(argc, argv))
        return *status;

    QCoreApplication app(argc, argv);
    QTextStream(stdout) << "Harvexa " << QStringLiteral(HARVEXA_VERSION) << "\n";
    return 0;
}
