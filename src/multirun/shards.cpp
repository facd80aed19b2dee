/*
 * Parses the --shard option, decides which list addresses a shard takes, writes the line that
 * opens a shard's output, and reads JSON Lines outputs back into ShardRows. ReadJsonl looks for a
 * shard line only on a file's first line and parses every other row with LineReader, which keeps
 * the keys in file order.
 */
#include "multirun/shards.h"

#include "base/nativename.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace harvexa {

std::optional<Shard> ParseShard(const QString &text, QString *error)
{
    const QStringList parts = text.split(u'/');
    bool indexOk = false;
    bool countOk = false;
    Shard shard;
    // Parsed first so both forms check N; a missing part reads as empty and fails toInt.
    shard.count = parts.value(1).toInt(&countOk);
    if (parts.size() == 2 && parts[0] == u"auto") {
        const QByteArray fromJob = qgetenv("JOB_COMPLETION_INDEX");
        shard.index = fromJob.toInt(&indexOk);
        if (!indexOk) {
            *error = QStringLiteral("--shard auto/N needs JOB_COMPLETION_INDEX set to a number.");
            return std::nullopt;
        }
    } else {
        shard.index = parts.value(0).toInt(&indexOk);
    }
    if (parts.size() != 2 || !indexOk || !countOk || shard.count < 1 || shard.index < 0 || shard.index >= shard.count) {
        *error = QStringLiteral("--shard needs I/N with 0 <= I < N (or auto/N), not \"%1\".").arg(text);
        return std::nullopt;
    }
    return shard;
}

quint32 StableHostHash(const QString &host)
{
    quint32 hash = 2166136261u;
    // Lowering first makes "A.test" and "a.test" hash alike, so differently cased addresses of one
    // host stay in one shard.
    for (const char byte : host.toLower().toUtf8()) {
        hash ^= quint8(byte);
        hash *= 16777619u;
    }
    return hash;
}

bool InShard(const Shard &shard, const QUrl &address, int line)
{
    if (shard.by == Shard::By::Line)
        return line % shard.count == shard.index;
    // With count 3, by line, position 5 goes to shard 2; by host, one host's addresses always land
    // in one shard.
    return int(StableHostHash(address.host()) % quint32(shard.count)) == shard.index;
}

namespace {

// QJsonObject sorts its keys, and the columns' order is what the keys carry,
// so a line is walked by hand: an object of strings and arrays of strings, as
// the JSON Lines writer writes it. Strings are decoded by QJsonDocument.
class LineReader
{
public:
    explicit LineReader(const QByteArray &line) : m_line(line) {}

    bool object(QStringList &keys, QList<QStringList> &cells)
    {
        if (!take('{'))
            return false;
        if (take('}'))
            return true;
        do {
            QString key;
            if (!string(key) || !take(':'))
                return false;
            keys.append(key);
            QStringList parts;
            // An array cell keeps its parts in order; "[]" reads as one empty part, so every cell
            // read has at least one part.
            if (take('[')) {
                if (!take(']')) {
                    do {
                        QString part;
                        if (!string(part))
                            return false;
                        parts.append(part);
                    } while (take(','));
                    if (!take(']'))
                        return false;
                }
                if (parts.isEmpty())
                    parts.append(QString());
            } else {
                QString value;
                if (!string(value))
                    return false;
                parts.append(value);
            }
            cells.append(parts);
        } while (take(','));
        return take('}') && atEnd();
    }

private:
    bool atEnd()
    {
        skipSpace();
        return m_at == m_line.size();
    }
    void skipSpace()
    {
        while (m_at < m_line.size() && (m_line[m_at] == ' ' || m_line[m_at] == '\t' || m_line[m_at] == '\r'))
            ++m_at;
    }
    bool take(char c)
    {
        skipSpace();
        if (m_at < m_line.size() && m_line[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }
    bool string(QString &out)
    {
        skipSpace();
        if (m_at >= m_line.size() || m_line[m_at] != '"')
            return false;
        qsizetype end = m_at + 1;
        while (end < m_line.size() && m_line[end] != '"')
            end += m_line[end] == '\\' ? 2 : 1;
        if (end >= m_line.size())
            return false;
        // Only the closing quote is found above; wrapping the quoted text in brackets lets
        // QJsonDocument decode its escapes and reject any it does not accept.
        const QJsonDocument decoded = QJsonDocument::fromJson('[' + m_line.mid(m_at, end + 1 - m_at) + ']');
        if (!decoded.isArray() || !decoded.array().at(0).isString())
            return false;
        out = decoded.array().at(0).toString();
        m_at = end + 1;
        return true;
    }

    const QByteArray &m_line;
    qsizetype m_at = 0;
};

} // namespace

QByteArray ShardLine(const QJsonObject &run)
{
    return QJsonDocument(QJsonObject{{ShardLineKey, run}}).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<QJsonObject> RunOfShardLine(const QByteArray &line)
{
    // The prefix is matched byte for byte as ShardLine's compact output writes it, so a first line
    // with spaces inside the brace is read as an ordinary row.
    if (!line.trimmed().startsWith("{\"" + ShardLineKey.toUtf8() + "\":"))
        return std::nullopt;
    return QJsonDocument::fromJson(line).object().value(ShardLineKey).toObject();
}

bool ReadJsonl(const QString &path, ShardRows &into, QString *error, bool shardOnly)
{
    // A row is a record's fields: a line without end is no row (/dev/zero).
    constexpr qint64 MostLineBytes = 64 << 20;
    QFile file;
    if (!OpenInput(file, path)) {
        *error = QStringLiteral("Can't read %1: %2").arg(path, file.errorString());
        return false;
    }
    int number = 0;
    // Line by line until the end, also from a pipe, whose end is only known
    // when a read finds nothing.
    for (QByteArray line = file.readLine(MostLineBytes); !line.isEmpty(); line = file.readLine(MostLineBytes)) {
        ++number;
        // readLine stops one byte short of the limit; a read that filled it without reaching a
        // newline is taken as an endless line.
        if (line.size() >= MostLineBytes - 1 && !line.endsWith('\n')) {
            *error = QStringLiteral("%1:%2: the line is longer than %3 MB; it is no row of a JSON Lines output.")
                         .arg(path, QString::number(number), QString::number(MostLineBytes >> 20));
            return false;
        }
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        if (const auto run = number == 1 ? RunOfShardLine(line) : std::nullopt) {
            into.run = *run;
            if (into.run.isEmpty()) {
                *error = QStringLiteral("%1:1: the line naming the shard's run cannot be read.").arg(path);
                return false;
            }
            continue;
        }
        if (shardOnly && number == 1) {
            *error = QStringLiteral("%1 is not the output of a --shard run (its first line does not name its run); "
                                    "--merge takes the JSON Lines outputs of --shard runs.")
                         .arg(path);
            return false;
        }
        QStringList keys;
        QList<QStringList> cells;
        if (!LineReader(line).object(keys, cells)) {
            *error = QStringLiteral("%1:%2: not a row of a JSON Lines output.").arg(path, QString::number(number));
            return false;
        }
        // keys ends as the longest key list seen, replaced only by a strictly longer one: rows of
        // 2, then 3, then 3 keys leave the first 3-key list.
        if (into.keys.size() < keys.size())
            into.keys = keys;
        // The three lists grow together, index i in each naming one row; into is never cleared, so
        // several files' rows gather in it.
        into.records.append(std::move(cells));
        into.recordKeys.append(std::move(keys));
        into.recordLines.append(number);
    }
    // A failed read also ends the loop with an empty line, so the device's error tells a failure
    // from the end.
    if (file.error() != QFileDevice::NoError) {
        *error = QStringLiteral("Can't read %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace harvexa
