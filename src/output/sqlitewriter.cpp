#include "base/nativename.h"
#include "output/writers.h"

#include "output/tablelayout.h"
#include "results/resultrows.h"

#include <QFile>
#include <QSet>

#include <sqlite3.h>

#include <utility>

namespace harvexa {

namespace {

// The column that holds each row's key; the only one not named by a caption.
const QString KeyColumn = QStringLiteral("harvexa_key");

// A table name of letters, digits and underscores, not starting with a digit
// and not with "sqlite_", which SQLite keeps for its own tables.
QString sanitisedTableName(const QString &name)
{
    QString out;
    for (const QChar c : name)
        out += (c.isLetterOrNumber() && c.unicode() < 0x80) ? c : u'_';
    if (out.isEmpty() || out.front().isDigit() || out.startsWith(u"sqlite_", Qt::CaseInsensitive))
        out.prepend(QStringLiteral("t_"));
    return out;
}

QString quoted(const QString &identifier)
{
    QString inner = identifier;
    return u'"' + inner.replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// The texts of a row, one value apart from the next, for the table's key.
QByteArray rowKey(const QList<QStringList> &cells)
{
    QStringList texts;
    for (const QStringList &cell : cells)
        texts.append(cell.join(QChar(0x1F)));
    return texts.join(QChar(0x1E)).toUtf8();
}

// Columns as SQLite tells them apart: by name, ASCII letters in either case alike.
const ColumnNaming Naming{true, {KeyColumn}};

// A prepared statement, finalized when it goes.
class Statement
{
public:
    Statement(sqlite3 *db, const QString &sql)
    {
        m_ok = sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &m_statement, nullptr) == SQLITE_OK;
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    bool ok() const { return m_ok; }
    sqlite3_stmt *get() const { return m_statement; }
    void bind(int index, const QByteArray &utf8)
    {
        sqlite3_bind_text(m_statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    // Runs it to its end (or its first row) and makes it ready to run again.
    int step()
    {
        const int result = sqlite3_step(m_statement);
        sqlite3_reset(m_statement);
        return result;
    }

private:
    sqlite3_stmt *m_statement = nullptr;
    bool m_ok = false;
};

// One table named after the template, a column per caption and a key over
// the row's texts: writing to an existing database adds only the rows it does
// not hold yet, so a region harvested week after week grows one table. A
// table made elsewhere, without the key column or without a primary key, is
// given the column and an index on it; the key is looked up before every
// insert, so no row goes in twice whatever the table's constraints.
//
// Batch mode hands it each page as the page is captured (one transaction a
// page), then all rows at the end: the rows it wrote itself count as new, the
// ones the database held before as already present. The pages arrive in
// whatever order the run's jobs finish them; the final write puts this
// writer's rows in the order it is given, so the table's rows (by rowid) come
// out the same for every number of jobs.
class SqliteWriter : public OutputWriter
{
public:
    explicit SqliteWriter(const OutputOptions &options)
        : m_table(sanitisedTableName(options.tableName.isEmpty() ? QStringLiteral("rows") : options.tableName))
    {}
    QString name() const override { return QStringLiteral("sqlite"); }
    QString summary() const override { return m_summary; }
    bool writesPages() const override { return true; }

    std::optional<QString> write(const ResultRows &rows, const QString &fileName) override
    {
        QList<QList<QStringList>> records;
        rows.forEachRecord([&records](const QList<QStringList> &cells) { records.append(cells); });
        const auto failure = insert(fileName, rows.columnCaptions(), records, Final);
        if (!failure) {
            const QString added
                = m_mine.size() == 1 ? QStringLiteral("1 new row") : QStringLiteral("%1 new rows").arg(m_mine.size());
            m_summary
                = QStringLiteral("%1 in table %2, %3 already present.").arg(added, m_table, QString::number(m_present));
        }
        return failure;
    }

    std::optional<QString> writePage(const QStringList &captions, const QList<CapturedRecord> &records,
                                     const QString &fileName) override
    {
        QList<QList<QStringList>> cells;
        for (const CapturedRecord &record : records)
            cells.append(record.cells);
        return insert(fileName, captions, cells, Page);
    }

private:
    enum Write { Page, Final };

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

    static QString lastError(sqlite3 *db) { return QString::fromUtf8(sqlite3_errmsg(db)); }

    // Adds the records in one transaction.
    std::optional<QString> insert(const QString &fileName, const QStringList &captions,
                                  const QList<QList<QStringList>> &records, Write kind)
    {
        sqlite3 *db = nullptr;
        if (sqlite3_open_v2(NativeFileName(fileName).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                            nullptr)
            != SQLITE_OK) {
            const QString why = lastError(db);
            sqlite3_close(db);
            return failure(fileName, why);
        }
        sqlite3_busy_timeout(db, 10'000);
        std::optional<QString> result = fill(db, TableLayout::of(captions, records, Naming), records, kind);
        if (result) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            result = failure(fileName, *result);
        }
        sqlite3_close(db);
        return result;
    }

    // Makes the table hold the key column, an index on it and a column per caption.
    std::optional<QString> prepareTable(sqlite3 *db, const TableLayout &layout)
    {
        if (auto e = exec(
                db,
                QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2 TEXT PRIMARY KEY)").arg(quoted(m_table), KeyColumn)))
            return e;
        QSet<QString> existing;
        {
            Statement info(db, QStringLiteral("SELECT name FROM pragma_table_info(?1)"));
            if (!info.ok())
                return lastError(db);
            info.bind(1, m_table.toUtf8());
            while (sqlite3_step(info.get()) == SQLITE_ROW) {
                const auto name = reinterpret_cast<const char *>(sqlite3_column_text(info.get(), 0));
                existing.insert(ComparableColumnName(QString::fromUtf8(name), Naming));
            }
        }
        // A later harvest may cut a field into more parts; a table made
        // elsewhere may lack the key.
        for (const QString &column : QStringList{KeyColumn} + layout.captions) {
            if (!existing.contains(ComparableColumnName(column, Naming))) {
                if (auto e = exec(
                        db, QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 TEXT").arg(quoted(m_table), quoted(column))))
                    return e;
            }
        }
        Statement keyIndex(db,
                           QStringLiteral("SELECT 1 FROM pragma_index_list(?1) AS l, pragma_index_info(l.name) AS i "
                                          "WHERE i.seqno = 0 AND i.name = ?2 COLLATE NOCASE"));
        if (!keyIndex.ok())
            return lastError(db);
        keyIndex.bind(1, m_table.toUtf8());
        keyIndex.bind(2, KeyColumn.toUtf8());
        if (keyIndex.step() != SQLITE_ROW) {
            if (auto e = exec(db, QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                                      .arg(quoted(m_table + u'_' + KeyColumn), quoted(m_table), KeyColumn)))
                return e;
        }
        return std::nullopt;
    }

    std::optional<QString> fill(sqlite3 *db, const TableLayout &layout, const QList<QList<QStringList>> &records,
                                Write kind)
    {
        if (auto e = exec(db, QStringLiteral("BEGIN IMMEDIATE")))
            return e;
        if (auto e = prepareTable(db, layout))
            return e;

        QStringList names{KeyColumn};
        QStringList marks{QStringLiteral("?")};
        for (const QString &caption : layout.captions) {
            names.append(quoted(caption));
            marks.append(QStringLiteral("?"));
        }
        Statement insert(
            db,
            QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(quoted(m_table), names.join(u','), marks.join(u',')));
        Statement find(db, QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?1 LIMIT 1").arg(quoted(m_table), KeyColumn));
        Statement remove(db, QStringLiteral("DELETE FROM %1 WHERE %2 = ?1").arg(quoted(m_table), KeyColumn));
        if (!insert.ok() || !find.ok() || !remove.ok())
            return lastError(db);

        // The rows to put in, in the order given: new ones, and at the end
        // this writer's own from pages, which may stand in another order.
        QList<qsizetype> toWrite;
        QList<QByteArray> keys;
        QSet<QByteArray> seen;
        int present = 0;
        for (qsizetype i = 0; i < records.size(); ++i) {
            keys.append(rowKey(records[i]));
            const QByteArray &key = keys.back();
            if (seen.contains(key))
                continue;
            seen.insert(key);
            if (m_mine.contains(key)) {
                if (kind == Final)
                    toWrite.append(i);
                continue;
            }
            find.bind(1, key);
            const int found = find.step();
            if (found == SQLITE_ROW)
                ++present;
            else if (found == SQLITE_DONE)
                toWrite.append(i);
            else
                return lastError(db);
        }
        // Rows of this writer already in the given order stay where they
        // are; from the first one out of it on, they are taken out and put
        // back in order after the others (rowids count on from the highest).
        qsizetype inPlace = 0;
        QList<QByteArray> order;
        if (kind == Final) {
            while (inPlace < toWrite.size() && inPlace < m_order.size() && keys[toWrite[inPlace]] == m_order[inPlace])
                ++inPlace;
            order = m_order.mid(0, inPlace);
            QSet<QByteArray> moved;
            for (qsizetype t = inPlace; t < toWrite.size(); ++t) {
                const QByteArray &key = keys[toWrite[t]];
                if (!m_mine.contains(key))
                    continue;
                moved.insert(key);
                remove.bind(1, key);
                if (remove.step() != SQLITE_DONE)
                    return lastError(db);
            }
            for (qsizetype m = inPlace; m < m_order.size(); ++m) {
                if (!moved.contains(m_order[m]))
                    order.append(m_order[m]);
            }
        } else {
            order = m_order;
        }

        for (qsizetype t = inPlace; t < toWrite.size(); ++t) {
            const QByteArray &key = keys[toWrite[t]];
            insert.bind(1, key);
            const QStringList columns = layout.columns(records[toWrite[t]]);
            for (qsizetype c = 0; c < columns.size(); ++c)
                insert.bind(int(c) + 2, columns[c].toUtf8());
            if (insert.step() != SQLITE_DONE)
                return lastError(db);
            order.append(key);
        }
        if (auto e = exec(db, QStringLiteral("COMMIT")))
            return e;
        // Counted only once the rows are in.
        m_order = order;
        for (const QByteArray &key : std::as_const(order))
            m_mine.insert(key);
        if (kind == Final)
            m_present = present;
        return std::nullopt;
    }

    QString m_table;
    QList<QByteArray> m_order; // keys of the rows this writer added, as they stand in the table
    QSet<QByteArray> m_mine; // the same, to look up
    int m_present = 0;
    QString m_summary;
};

} // namespace

std::unique_ptr<OutputWriter> MakeSqliteWriter(const OutputOptions &options)
{
    return std::make_unique<SqliteWriter>(options);
}

} // namespace harvexa
