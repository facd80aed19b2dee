#pragma once
// What decides the rows of a batch run: the template's bytes, the start
// addresses, the part of the list a shard takes and the options that change
// values or pages. A journal and a shard's output carry it, so that --resume
// goes on only with the run that made the journal, and --merge puts together
// only the parts of one run.
//
//   {"template":"sha256:…","fields":["Name","Phone"],"addresses":"list:sha256:…",
//    "shard":{"index":0,"count":4,"by":"host"},"options":{"max-pages":10000,…}}

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace harvexa {

struct RunIdentity
{
    QString templateHash; // "sha256:" and the template file's bytes' hash
    QStringList fields; // the captions of the template's fields
    QString addresses; // the start address of a single run; "list:sha256:…" of a list
    int shardIndex = -1; // -1: the whole list
    int shardCount = 0;
    QString shardBy; // "host" or "line"
    QJsonObject options; // the options that change the rows, by their names

    static QString hashOfTemplate(const QByteArray &bytes);
    static QString hashOfList(const QList<QUrl> &addresses);

    bool isShard() const { return shardIndex >= 0; }
    // "2/4 by host"
    QString shardText() const;

    QJsonObject toJson() const;
    static std::optional<RunIdentity> fromJson(const QJsonObject &object);

    // What differs between this run and `other`, one phrase each ("the
    // template", "--max-pages: 5 against 10"); empty when they are one run.
    // With `ignoreShardIndex`, two parts of one sharded run are one run.
    QStringList differences(const RunIdentity &other, bool ignoreShardIndex = false) const;
};

} // namespace harvexa
