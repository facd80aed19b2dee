/*
 * Builds, writes, reads back and compares the record of what decides a run's rows. The template
 * bytes and the address list become tagged hash strings. toJson writes a shard object only for a
 * shard. fromJson refuses an object whose template or addresses is not a string, or whose shard is
 * out of range. differences turns each mismatch into a readable phrase, comparing options by their
 * printed text.
 */
#include "journal/runidentity.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>

namespace harvexa {

namespace {

// The digest is hex text behind a "sha256:" tag, so a stored hash names its own kind.
QString sha256(const QByteArray &bytes)
{
    return QStringLiteral("sha256:")
           + QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Missing, null, false and empty text all print as "not given", so a run that leaves an option out
// and one that sets it off or empty count as one run. A number prints by its integer value.
QString optionText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Undefined:
    case QJsonValue::Null:
        return QStringLiteral("not given");
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("given") : QStringLiteral("not given");
    case QJsonValue::Double:
        return QString::number(value.toInteger());
    case QJsonValue::String:
        return value.toString().isEmpty() ? QStringLiteral("not given") : value.toString();
    default:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    }
}

} // namespace

QString RunIdentity::hashOfTemplate(const QByteArray &bytes)
{
    return sha256(bytes);
}

// Each address is encoded and ended with a newline before hashing, so the same addresses in
// another order hash differently. The "list:" tag lets differences() tell a list from a single
// start address.
QString RunIdentity::hashOfList(const QList<QUrl> &addresses)
{
    QByteArray all;
    for (const QUrl &address : addresses)
        all += address.toEncoded() + '\n';
    return QStringLiteral("list:") + sha256(all);
}

// Uses shardIndex as it stands: index 1, count 4, by "host" gives "1/4 by host".
QString RunIdentity::shardText() const
{
    return QStringLiteral("%1/%2 by %3").arg(QString::number(shardIndex), QString::number(shardCount), shardBy);
}

QJsonObject RunIdentity::toJson() const
{
    QJsonObject object{{QStringLiteral("template"), templateHash},
                       {QStringLiteral("fields"), QJsonArray::fromStringList(fields)},
                       {QStringLiteral("addresses"), addresses},
                       {QStringLiteral("options"), options}};
    if (isShard())
        object.insert(QStringLiteral("shard"), QJsonObject{{QStringLiteral("index"), shardIndex},
                                                           {QStringLiteral("count"), shardCount},
                                                           {QStringLiteral("by"), shardBy}});
    return object;
}

std::optional<RunIdentity> RunIdentity::fromJson(const QJsonObject &object)
{
    // Only template and addresses are required. A missing fields array gives no captions, and
    // missing options give an empty object.
    if (!object.value(QStringLiteral("template")).isString() || !object.value(QStringLiteral("addresses")).isString())
        return std::nullopt;
    RunIdentity identity;
    identity.templateHash = object.value(QStringLiteral("template")).toString();
    for (const QJsonValue &field : object.value(QStringLiteral("fields")).toArray())
        identity.fields.append(field.toString());
    identity.addresses = object.value(QStringLiteral("addresses")).toString();
    identity.options = object.value(QStringLiteral("options")).toObject();
    if (const QJsonValue shard = object.value(QStringLiteral("shard")); shard.isObject()) {
        // A missing index reads as -1 and a missing count as 0, so a shard object without them is
        // refused below. Index 3 with count 3 is refused; index 2 with count 3 is accepted.
        identity.shardIndex = shard[QStringLiteral("index")].toInt(-1);
        identity.shardCount = shard[QStringLiteral("count")].toInt(0);
        identity.shardBy = shard[QStringLiteral("by")].toString();
        if (identity.shardIndex < 0 || identity.shardCount <= identity.shardIndex)
            return std::nullopt;
    }
    return identity;
}

QStringList RunIdentity::differences(const RunIdentity &other, bool ignoreShardIndex) const
{
    QStringList found;
    if (templateHash != other.templateHash)
        found.append(QStringLiteral("the template differs (its contents changed)"));
    if (fields != other.fields)
        found.append(QStringLiteral("the fields differ (%1 against %2)")
                         .arg(fields.join(QStringLiteral(", ")), other.fields.join(QStringLiteral(", "))));
    if (addresses != other.addresses) {
        // A list shows only that it differs; a single address is quoted in the message.
        const bool list = addresses.startsWith(u"list:");
        if (list != other.addresses.startsWith(u"list:"))
            found.append(list ? QStringLiteral("the start addresses differ (a list against the single address %1)")
                                    .arg(other.addresses)
                              : QStringLiteral("the start addresses differ (the single address %1 against a list)")
                                    .arg(addresses));
        else if (list)
            found.append(QStringLiteral("the address list differs"));
        else
            found.append(QStringLiteral("the start address differs (%1 against %2)").arg(addresses, other.addresses));
    }
    // With ignoreShardIndex, shards 0/4 and 2/4 by host report nothing here, while a different
    // count or split still does.
    if (isShard() != other.isShard())
        found.append(isShard()
                         ? QStringLiteral("the shard differs (%1 against the whole list)").arg(shardText())
                         : QStringLiteral("the shard differs (the whole list against %1)").arg(other.shardText()));
    else if (isShard()
             && (shardCount != other.shardCount || shardBy != other.shardBy
                 || (!ignoreShardIndex && shardIndex != other.shardIndex)))
        found.append(QStringLiteral("the shard differs (%1 against %2)").arg(shardText(), other.shardText()));
    // Takes the union of both sides' names, sorted for a stable message order. A name on one side
    // only meets an undefined value, which prints as "not given".
    QStringList names = options.keys();
    for (const QString &name : other.options.keys()) {
        if (!names.contains(name))
            names.append(name);
    }
    names.sort();
    for (const QString &name : names) {
        const QJsonValue mine = options.value(name);
        const QJsonValue theirs = other.options.value(name);
        if (optionText(mine) != optionText(theirs))
            found.append(
                QStringLiteral("--%1 differs (%2 against %3)").arg(name, optionText(mine), optionText(theirs)));
    }
    return found;
}

} // namespace harvexa
