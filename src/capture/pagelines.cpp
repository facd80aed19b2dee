/*
 * Reads a page text back as labelled lines. The text is cut at each LF, a trailing CR is dropped,
 * and the "Key?" opening line is noted. Each line is split at its first ": " into label and value,
 * and lines with no label are left out. A line is marked as a link's markup by its label and
 * value, and the line right after it as that link's text when their labels pair. PageLine::tag
 * then separates the tag from the id and class by trying the known tag names, longest first.
 */
#include "capture/pagelines.h"

#include <QSet>

#include <algorithm>

namespace harvexa {

namespace {

// Tag names as the engine writes them, to tell a label's tag from the id and
// class that follow it without a separator.
const QSet<QString> &KnownTags()
{
    // The set is built once, on the first call, and reused afterwards.
    static const QSet<QString> tags = [] {
        QSet<QString> set;
        for (const char *tag :
             {"A",          "ABBR",       "ADDRESS", "ARTICLE", "ASIDE",   "AUDIO",   "B",       "BDI",      "BDO",
              "BIG",        "BLOCKQUOTE", "BUTTON",  "CAPTION", "CENTER",  "CITE",    "CODE",    "DATA",     "DD",
              "DEL",        "DETAILS",    "DFN",     "DIALOG",  "DIV",     "DL",      "DT",      "EM",       "FIELDSET",
              "FIGCAPTION", "FIGURE",     "FONT",    "FOOTER",  "FORM",    "H1",      "H2",      "H3",       "H4",
              "H5",         "H6",         "HEADER",  "HGROUP",  "I",       "INS",     "KBD",     "LABEL",    "LEGEND",
              "LI",         "MAIN",       "MARK",    "MENU",    "METER",   "NAV",     "NOBR",    "NOSCRIPT", "OBJECT",
              "OL",         "OPTGROUP",   "OPTION",  "OUTPUT",  "P",       "PICTURE", "PRE",     "PROGRESS", "Q",
              "RP",         "RT",         "RUBY",    "S",       "SAMP",    "SCRIPT",  "SECTION", "SELECT",   "SMALL",
              "SPAN",       "STRIKE",     "STRONG",  "SUB",     "SUMMARY", "SUP",     "TABLE",   "TBODY",    "TD",
              "TEMPLATE",   "TFOOT",      "TH",      "THEAD",   "TIME",    "TR",      "TT",      "U",        "UL",
              "VAR",        "VIDEO"})
            set.insert(QLatin1String(tag));
        return set;
    }();
    return tags;
}

// The length of the longest names in the set ("BLOCKQUOTE", "FIGCAPTION"); it bounds the prefixes
// tag() tries.
constexpr qsizetype LongestTag = 10;

const QString KeyLine = QStringLiteral("Key?");
const QString LabelEnd = QStringLiteral(": ");
const QString MarkupMark = QStringLiteral("OH");
const QString TextMark = QStringLiteral("IT");

// A link's markup line: an anchor's label, and the anchor's markup ("<a>",
// "<a href=...>", in either case) after it.
bool HoldsLinkMarkup(const QString &label, const QString &value)
{
    // The label must be "A", then something, then "OH", at least three characters, e.g. "AnavOH".
    if (!label.startsWith(u'A', Qt::CaseInsensitive) || label.size() < 3 || !label.endsWith(MarkupMark))
        return false;
    if (!value.startsWith(u"<a", Qt::CaseInsensitive))
        return false;
    // The character after "<a" must not be a letter or digit, so "<a href=...>" counts and
    // "<abbr>" does not.
    return value.size() == 2 || !value.at(2).isLetterOrNumber();
}

// The text line of the link whose markup line is `markup`.
bool IsTextOf(const QString &label, const PageLine &markup)
{
    // Labels pair when they have the same length and differ only in the last two characters:
    // "AmenuOH" with "AmenuIT".
    return label.size() == markup.label.size() && label.endsWith(TextMark)
           && QStringView(label).chopped(2) == QStringView(markup.label).chopped(2);
}

} // namespace

QString PageLine::tag() const
{
    if (isLink())
        return label.left(1);
    // Longest prefix first, so "SPANx" gives "SPAN" rather than "S", and "BIGfoo" gives "BIG"
    // rather than "B".
    for (qsizetype n = std::min(label.size(), LongestTag); n > 0; --n) {
        if (KnownTags().contains(label.left(n)))
            return label.left(n);
    }
    // Fallback for names not in the set: "MY-TAGfoo" gives "MY-TAG"; a label starting in lower
    // case gives an empty tag.
    qsizetype n = 0;
    while (n < label.size() && (label.at(n).isUpper() || label.at(n).isDigit() || label.at(n) == u'-'))
        ++n;
    return label.left(n);
}

QString PageLine::idAndClass() const
{
    QString rest = label.mid(tag().size());
    // Removes the two-character OH or IT mark; a link's tag is always the single character "A".
    if (isLink())
        rest.chop(2);
    return rest;
}

QString PageLine::text() const
{
    return label + LabelEnd + value;
}

PageText ParsePageText(QStringView text)
{
    PageText page;
    qsizetype from = 0;
    while (from < text.size()) {
        qsizetype end = text.indexOf(u'\n', from);
        if (end < 0)
            end = text.size();
        QStringView line = text.sliced(from, end - from);
        if (line.endsWith(u'\r'))
            line.chop(1);
        // Only the very first line can set keyLine, compared after its CR is removed.
        if (from == 0 && line == KeyLine)
            page.keyLine = true;
        from = end + 1;
        const qsizetype colon = line.indexOf(LabelEnd);
        // Lines with no ": ", or with ": " at their very start, are dropped, and so are empty
        // lines.
        if (colon <= 0)
            continue;
        // The split is at the first ": ", so the value may hold further ": ".
        PageLine parsed{line.first(colon).toString(), line.sliced(colon + 2).toString()};
        if (HoldsLinkMarkup(parsed.label, parsed.value))
            parsed.kind = PageLine::Kind::LinkMarkup;
        else if (!page.lines.isEmpty() && page.lines.back().isLinkMarkup() && IsTextOf(parsed.label, page.lines.back()))
            parsed.kind = PageLine::Kind::LinkText;
        page.lines.append(std::move(parsed));
    }
    return page;
}

} // namespace harvexa
