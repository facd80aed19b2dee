#include "output/writers.h"

#include "output/tablelayout.h"
#include "results/resultrows.h"

#include <QFile>
#include <QSet>

#include <sqlite3.h>

namespace harvexa {

namespace {

// A table name of letters, digits and underscores, not starting with a digit.
QString sanitisedTableName(const QString &name)
{
    QString out;
    for (const QChar c : name)
        out += (c.isLetterOrNumber() && c.unicode() < 0x80) ? c : u'_';
    if (out.isEmpty() || out.front().isDigit())
        out.prepend(QStringLiteral("t_"));
    return out;
}

QString quoted(const QString &identifier)
{
    QString inner = identifier;
    return u'"' + inner.replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// The texts of a row, one value apart from the next, for the table's key.
QString rowKey(const QList<QStringList> &cells)
{
    QStringList texts;
    for (const QStringList &cell : cells)
        texts.append(cell.join(QChar(0x1F)));
    return texts.join(QChar(0x1E));
}

// One table named after the template, a column per caption and a key over
// the row's texts: writing to an existing database adds only the rows it does
// not hold yet, so a region harvested week after week grows one table.
//
// Batch mode hands it each page as the page is captured (one transaction a
// page), then all rows at the end: the rows it wrote itself count as new, the
// ones the database held before as already present.
class SqliteWriter : public OutputWriter
{
public:
    explicit SqliteWriter(const OutputOptions &options)
        : m_table(sanitisedTableName(options.tableName.isEmpty() ? QStringLiteral("rows") : options.tableName))
    {
    }
    QString name() const override { return QStringLiteral("sqlite"); }
    QString summary() const override { return m_summary; }
    bool writesPages() const override { return true; }

    std::optional<QString> write(const ResultRows &rows, const QString &fileName) override
    {
        QList<QList<QStringList>> records;
        rows.forEachRecord([&records](const QList<QStringList> &cells) { records.append(cells); });
        const auto failure = insert(fileName, rows.columnCaptions(), records, &m_present);
        if (!failure) {
            m_summary = QStringLiteral("%1 new rows in table %2, %3 already present.")
                            .arg(QString::number(m_mine.size()), m_table, QString::number(m_present));
        }
        return failure;
    }

    std::optional<QString> writePage(const QStringList &captions, const QList<CapturedRecord> &records,
                                     const QString &fileName) override
    {
        QList<QList<QStringList>> cells;
        for (const CapturedRecord &record : records)
            cells.append(record.cells);
        return insert(fileName, captions, cells, nullptr);
    }

private:
    static QString failure(const QString &fileName, const QString &why)
    {
        return QStringLiteral("File %1 cannot be saved: %2.").arg(fileName, why);
    }

    static std::optional<QString> exec(sqlite3 *db, const QString &sql)
    {
        char *error = nullptr;
        if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error) == SQLITE_OK)
            return std::nullopt;
        const QString why = QString::fromUtf8(error);
        sqlite3_free(error);
        return why;
    }

    // Adds the records in one transaction; counts those the table held before
    // this writer's first write into *present.
    std::optional<QString> insert(const QString &fileName, const QStringList &captions,
                                  const QList<QList<QStringList>> &records, int *present)
    {
        sqlite3 *db = nullptr;
        if (sqlite3_open_v2(QFile::encodeName(fileName).constData(), &db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
            const QString why = QString::fromUtf8(sqlite3_errmsg(db));
            sqlite3_close(db);
            return failure(fileName, why);
        }
        sqlite3_busy_timeout(db, 10'000);
        std::optional<QString> result = fill(db, TableLayout::of(captions, records), records, present);
        if (result) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            result = failure(fileName, *result);
        }
        sqlite3_close(db);
        return result;
    }

    std::optional<QString> fill(sqlite3 *db, const TableLayout &layout, const QList<QList<QStringList>> &records,
                                int *present)
    {
        if (auto e = exec(db, QStringLiteral("BEGIN IMMEDIATE")))
            return e;
        if (auto e = exec(db, QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (harvexa_key TEXT PRIMARY KEY)")
                                  .arg(quoted(m_table))))
            return e;
        // Columns the table lacks are added: a later harvest may cut a field into more parts.
        QSet<QString> existing;
        sqlite3_stmt *info = nullptr;
        sqlite3_prepare_v2(db, QStringLiteral("PRAGMA table_info(%1)").arg(quoted(m_table)).toUtf8().constData(), -1,
                           &info, nullptr);
        while (info && sqlite3_step(info) == SQLITE_ROW)
            existing.insert(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(info, 1))));
        sqlite3_finalize(info);
        for (const QString &caption : layout.captions) {
            if (!existing.contains(caption)) {
                if (auto e = exec(db, QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 TEXT").arg(quoted(m_table), quoted(caption))))
                    return e;
            }
        }

        QStringList names{QStringLiteral("harvexa_key")};
        QStringList marks{QStringLiteral("?")};
        for (const QString &caption : layout.captions) {
            names.append(quoted(caption));
            marks.append(QStringLiteral("?"));
        }
        const QByteArray sql = QStringLiteral("INSERT OR IGNORE INTO %1 (%2) VALUES (%3)")
                                   .arg(quoted(m_table), names.join(u','), marks.join(u','))
                                   .toUtf8();
        sqlite3_stmt *insert = nullptr;
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &insert, nullptr) != SQLITE_OK)
            return QString::fromUtf8(sqlite3_errmsg(db));
        QSet<QByteArray> added;
        int before = 0;
        for (const QList<QStringList> &cells : records) {
            const QByteArray key = rowKey(cells).toUtf8();
            sqlite3_bind_text(insert, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
            const QStringList columns = layout.columns(cells);
            for (qsizetype c = 0; c < columns.size(); ++c) {
                const QByteArray text = columns[c].toUtf8();
                sqlite3_bind_text(insert, int(c) + 2, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            }
            const int step = sqlite3_step(insert);
            const bool inserted = step == SQLITE_DONE && sqlite3_changes(db) > 0;
            sqlite3_reset(insert);
            if (step != SQLITE_DONE) {
                sqlite3_finalize(insert);
                return QString::fromUtf8(sqlite3_errmsg(db));
            }
            if (inserted)
                added.insert(key);
            else if (!m_mine.contains(key))
                ++before;
        }
        sqlite3_finalize(insert);
        if (auto e = exec(db, QStringLiteral("COMMIT")))
            return e;
        // Counted only once the rows are in.
        m_mine.unite(added);
        if (present)
            *present = before;
        return std::nullopt;
    }

    QString m_table;
    QSet<QByteArray> m_mine;   // keys of the rows this writer added
    int m_present = 0;
    QString m_summary;
};

} // namespace

std::unique_ptr<OutputWriter> MakeSqliteWriter(const OutputOptions &options)
{
    return std::make_unique<SqliteWriter>(options);
}

} // namespace harvexa
