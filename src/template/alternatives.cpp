#include "template/alternatives.h"

#include <algorithm>

namespace harvexa {

namespace {

// Lists are indexed by a byte where they are used.
constexpr qsizetype MaxItems = 256;

bool IsToggleSpace(QChar c)
{
    return c.unicode() >= 1 && c.unicode() <= 32;
}

// Reads a double-quoted item starting at pos (on the opening quote); a doubled
// quote stands for one. An unclosed quote runs to the end. Leaves pos after
// the closing quote.
QString ReadQuoted(const QString &pattern, qsizetype &pos)
{
    QString item;
    ++pos;
    while (pos < pattern.size()) {
        const QChar c = pattern.at(pos++);
        if (c != u'"') {
            item.append(c);
        } else if (pos < pattern.size() && pattern.at(pos) == u'"') {
            item.append(c);
            ++pos;
        } else {
            break;
        }
    }
    return item;
}

// One item from pos up to (not including) the first character for which
// `ends` is true. Text that follows a closing quote is kept with the item, so
// a stray quote loses nothing.
template <typename EndsItem>
QString ReadItem(const QString &pattern, qsizetype &pos, EndsItem ends)
{
    QString item;
    if (pos < pattern.size() && pattern.at(pos) == u'"')
        item = ReadQuoted(pattern, pos);
    while (pos < pattern.size() && !ends(pattern.at(pos)))
        item.append(pattern.at(pos++));
    return item;
}

QString DoubleQuoted(QString text)
{
    text.replace(u'"', QStringLiteral("\"\""));
    return u'"' + text + u'"';
}

} // namespace

QString NextPageAlternativeItem(const QString &text)
{
    return text.contains(u'|') || text.startsWith(u'"') ? DoubleQuoted(text) : text;
}

QString ToggleListItem(const QString &text)
{
    const bool plain
        = std::none_of(text.begin(), text.end(), [](QChar c) { return c == u'|' || c == u'"' || IsToggleSpace(c); });
    return plain ? text : DoubleQuoted(text);
}

QStringList SplitNextPageAlternatives(const QString &pattern)
{
    QStringList items;
    if (pattern.isEmpty())
        return items;
    qsizetype pos = 0;
    while (items.size() < MaxItems) {
        items.append(ReadItem(pattern, pos, [](QChar c) { return c == u'|'; }));
        if (pos >= pattern.size())
            break;
        ++pos; // the bar; one at the very end still opens an empty item
    }
    return items;
}

QStringList SplitToggleList(const QString &pattern)
{
    const auto endsItem = [](QChar c) { return c == u'|' || IsToggleSpace(c); };
    const auto skipSpace = [&](qsizetype &pos) {
        while (pos < pattern.size() && IsToggleSpace(pattern.at(pos)))
            ++pos;
    };

    QStringList items;
    qsizetype pos = 0;
    skipSpace(pos);
    if (pos >= pattern.size())
        return items;
    while (items.size() < MaxItems) {
        items.append(ReadItem(pattern, pos, endsItem));
        skipSpace(pos);
        if (pos >= pattern.size())
            break;
        // Only a bar opens an item that may be empty (at the very end, too);
        // blanks merely separate.
        if (pattern.at(pos) == u'|') {
            ++pos;
            skipSpace(pos);
        }
    }
    return items;
}

} // namespace harvexa
