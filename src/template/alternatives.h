#pragma once
// The two ways a template writes a list of alternatives in one string.
// In both, a quoted item may hold bars, text after its closing quote is kept
// with the item, an unclosed quote runs to the end, and an empty (or, for the
// toggle list, all-blank) string holds no items at all.

#include <QStringList>

namespace harvexa {

// Next-page alternatives: split at vertical bars only; blanks belong to the
// items. An item that begins with a double quote runs to its closing quote
// (doubled quotes stand for one). Empty items are kept. At most 256 items.
QStringList SplitNextPageAlternatives(const QString &pattern);

// Phone-toggle items: bars, blanks and control characters (codes 1 to 32) end
// an item and are skipped around items; double-quoted items may hold blanks and
// bars; doubled quotes stand for one; a leading, trailing or doubled bar gives
// an empty item. At most 256 items.
QStringList SplitToggleList(const QString &pattern);

// One item as each list is written, so that its split gives it back whole:
// in double quotes (a quote inside doubled) when it holds what would end it
// or begins with a quote; as it is otherwise.
QString NextPageAlternativeItem(const QString &text);
QString ToggleListItem(const QString &text);

} // namespace harvexa
