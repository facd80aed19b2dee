#pragma once
// Reads written files back with readers that share no code with the writers:
// Python's zipfile and XML parser for a workbook, the sqlite3 shell for a database.

#include <QByteArray>
#include <QJsonArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace harvexa::test {

// A program's standard output; a test failure when it does not exit 0.
QByteArray ProgramOutput(const QString &program, const QStringList &arguments);

struct Sheet
{
    QString name;
    QList<QStringList> rows; // the texts, by column; a spreadsheet's "_xHHHH_" decoded
    bool frozen = false; // the first row stays in view
};

struct Workbook
{
    QList<Sheet> sheets; // in the workbook's order
    QString created; // docProps/core.xml
    QString modified;
};

// Every sheet of the workbook; a test failure for a cell that is not text.
Workbook ReadWorkbook(const QString &path);

// The rows of a query as the sqlite3 shell's JSON.
QJsonArray Query(const QString &database, const QString &sql);

} // namespace harvexa::test
