#include "journal/journal.h"

#include "results/filereplace.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <unistd.h>

namespace harvexa {

namespace {

QJsonArray recordJson(const CapturedRecord &record)
{
    QJsonArray cells;
    for (const QStringList &cell : record.cells)
        cells.append(QJsonArray::fromStringList(cell));
    return cells;
}

CapturedRecord recordFromJson(const QJsonArray &cells, const QUrl &page, int number)
{
    CapturedRecord record;
    record.page = page;
    record.number = number;
    for (const QJsonValue &cell : cells) {
        QStringList parts;
        for (const QJsonValue &part : cell.toArray())
            parts.append(part.toString());
        if (parts.isEmpty())
            parts.append(QString());
        record.cells.append(parts);
    }
    return record;
}

} // namespace

QString Journal::pathFor(const QString &outputPath)
{
    return SideFileName(outputPath, QStringLiteral(".journal"));
}

std::optional<JournalContents> Journal::read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    JournalContents contents;
    bool headerSeen = false;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        // A line without its end was being written when the run stopped.
        if (!line.endsWith('\n'))
            break;
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        if (!headerSeen) {
            if (object.value(QStringLiteral("journal")).toInt() != 1)
                return std::nullopt;
            contents.templatePath = object.value(QStringLiteral("template")).toString();
            contents.start = QUrl(object.value(QStringLiteral("start")).toString());
            contents.runs = std::max(1, object.value(QStringLiteral("runs")).toInt(1));
            headerSeen = true;
            continue;
        }
        if (object.isEmpty())
            break;
        if (const QJsonValue finished = object.value(QStringLiteral("finished")); !finished.isUndefined()) {
            contents.finishedRuns.insert(finished.toInt());
            continue;
        }
        const QUrl address(object.value(QStringLiteral("address")).toString());
        const int run = object.value(QStringLiteral("run")).toInt(0);
        contents.pages = object.value(QStringLiteral("page")).toInt();
        contents.pageAddresses.append(address);
        contents.runPages[run] = contents.pages;
        contents.runPageAddresses[run].append(address);
        int number = 0;
        for (const QJsonValue &record : object.value(QStringLiteral("records")).toArray())
            contents.records.append(recordFromJson(record.toArray(), address, ++number));
    }
    if (!headerSeen)
        return std::nullopt;
    return contents;
}

bool Journal::create(const QString &path, const QString &templatePath, const QUrl &start, int runs)
{
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return false;
    QJsonObject header{{QStringLiteral("journal"), 1},
                       {QStringLiteral("template"), templatePath},
                       {QStringLiteral("start"), start.toString(QUrl::FullyEncoded)}};
    if (runs > 0)
        header.insert(QStringLiteral("runs"), runs);
    return writeLine(QJsonDocument(header).toJson(QJsonDocument::Compact));
}

bool Journal::append(const QString &path)
{
    m_file.setFileName(path);
    return m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
}

bool Journal::addPage(int page, const QUrl &address, const QList<CapturedRecord> &records, int run)
{
    QJsonArray rows;
    for (const CapturedRecord &record : records)
        rows.append(recordJson(record));
    QJsonObject line{{QStringLiteral("page"), page},
                     {QStringLiteral("address"), address.toString(QUrl::FullyEncoded)},
                     {QStringLiteral("records"), rows}};
    if (run >= 0)
        line.insert(QStringLiteral("run"), run);
    return writeLine(QJsonDocument(line).toJson(QJsonDocument::Compact));
}

bool Journal::addRunEnd(int run)
{
    return writeLine(QJsonDocument(QJsonObject{{QStringLiteral("finished"), run}}).toJson(QJsonDocument::Compact));
}

bool Journal::writeLine(const QByteArray &line)
{
    const QByteArray bytes = line + '\n';
    if (m_file.write(bytes) != bytes.size())
        return false;
    // On disk before the run goes on: a power cut keeps the page.
    return ::fdatasync(m_file.handle()) == 0;
}

bool Journal::remove()
{
    m_file.close();
    return m_file.remove();
}

} // namespace harvexa
