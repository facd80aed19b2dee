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
class SqliteWriter : public OutputWriter
{
public:
    explicit SqliteWriter(const OutputOptions &options)
        : m_table(sanitisedTableName(options.tableName.isEmpty() ? QStringLiteral("rows") : options.tableName))
    {
    }
    QString name() const override { return QStringLiteral("sqlite"); }
    QString summary() const override { return m_summary; }

    std::optional<QString> write(const ResultRows &rows, const QString &fileName) override
    {
        sqlite3 *db = nullptr;
        if (sqlite3_open_v2(QFile::encodeName(fileName).constData(), &db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
            const QString why = QString::fromUtf8(sqlite3_errmsg(db));
            sqlite3_close(db);
            return failure(fileName, why);
        }
        std::optional<QString> result = fill(db, rows);
        if (result) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            result = failure(fileName, *result);
        }
        sqlite3_close(db);
        return result;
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

    std::optional<QString> fill(sqlite3 *db, const ResultRows &rows)
    {
        const TableLayout layout = TableLayout::of(rows);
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
        int added = 0;
        int present = 0;
        std::optional<QString> error;
        rows.forEachRecord([&](const QList<QStringList> &cells) {
            if (error)
                return;
            const QByteArray key = rowKey(cells).toUtf8();
            sqlite3_bind_text(insert, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
            const QStringList columns = layout.columns(cells);
            for (qsizetype c = 0; c < columns.size(); ++c) {
                const QByteArray text = columns[c].toUtf8();
                sqlite3_bind_text(insert, int(c) + 2, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            }
            if (sqlite3_step(insert) != SQLITE_DONE)
                error = QString::fromUtf8(sqlite3_errmsg(db));
            else if (sqlite3_changes(db) > 0)
                ++added;
            else
                ++present;
            sqlite3_reset(insert);
        });
        sqlite3_finalize(insert);
        if (error)
            return error;
        if (auto e = exec(db, QStringLiteral("COMMIT")))
            return e;
        m_summary = QStringLiteral("%1 new rows in table %2, %3 already present.")
                        .arg(QString::number(added), m_table, QString::number(present));
        return std::nullopt;
    }

    QString m_table;
    QString m_summary;
};

} // namespace

std::unique_ptr<OutputWriter> MakeSqliteWriter(const OutputOptions &options)
{
    return std::make_unique<SqliteWriter>(options);
}

} // namespace harvexa
