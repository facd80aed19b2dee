#pragma once
// Splitting a list of start addresses over several processes or machines,
// and putting their outputs back together.
//
// A shard takes the addresses whose host hashes to its index (so one host's
// addresses stay in one process, and its politeness holds), or every Nth
// line. The hash is FNV-1a over the host's UTF-8: the same in every process
// and on every machine, unlike qHash, which is seeded per process.
//
// Merging reads the shards' JSON Lines files and settles their rows as one
// process would have: the same duplicate test and grid order (SettledRows).

#include "base/record.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace harvexa {

struct Shard
{
    enum class By { Host, Line };
    int index = 0;
    int count = 1;
    By by = By::Host;
};

// Reads "I/N" or "auto/N" (I from JOB_COMPLETION_INDEX); nothing and *error
// when it is neither.
std::optional<Shard> ParseShard(const QString &text, QString *error);
quint32 StableHostHash(const QString &host);
// Whether the address on list position `line` (from 0) belongs to the shard.
bool InShard(const Shard &shard, const QUrl &address, int line);

// A shard's JSON Lines output starts with a line that names the run it is
// part of, under this key: {"harvexa-shard":{"identity":{...},"table":"t"}}.
inline const QString ShardLineKey = QStringLiteral("harvexa-shard");
QByteArray ShardLine(const QJsonObject &run);
// What a shard line says of its run; nothing for a line that is none, an
// empty object for one that names no run that can be read.
std::optional<QJsonObject> RunOfShardLine(const QByteArray &line);

struct ShardRows
{
    QJsonObject run; // what the shard line says; empty without one
    QStringList keys; // the first row's keys, in column order
    QList<QList<QStringList>> records; // every row's cells and parts
    QList<QStringList> recordKeys; // each row's keys
    QList<int> recordLines; // the line each row stands on
};
// Reads a JSON Lines output (a file, a FIFO or "-" for standard input) into
// `into`; false and *error, naming the line, when it is not one.
// With `shardOnly`, a file whose first line does not name a shard's run is
// refused at that line, without reading the rest.
bool ReadJsonl(const QString &path, ShardRows &into, QString *error, bool shardOnly = false);

} // namespace harvexa
