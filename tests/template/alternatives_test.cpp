#include "template/alternatives.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace harvexa {
namespace {

struct Case
{
    const char *pattern;
    std::initializer_list<const char *> items;
};

QStringList List(std::initializer_list<const char *> items)
{
    QStringList list;
    for (const char *item : items)
        list.append(QString::fromUtf8(item));
    return list;
}

TEST(AlternativesTest, NextPage)
{
    static const Case cases[] = {
        {"Next|More", {"Next", "More"}},
        {"Next page| next ", {"Next page", " next "}}, // blanks belong to the items
        {"|Next", {"", "Next"}},
        {"Next|", {"Next", ""}},
        {"a||b", {"a", "", "b"}},
        {"|", {"", ""}},
        {"", {}},
        {"\"a|b\"|c", {"a|b", "c"}}, // quotes hold bars
        {"\"say \"\"hi\"\"\"|x", {"say \"hi\"", "x"}},
        {"\"\"|x", {"", "x"}},
        {"\"ab\"cd|e", {"abcd", "e"}}, // text after the closing quote is kept
        {"\"open|x", {"open|x"}}, // an unclosed quote runs to the end
        {"a\"b|c", {"a\"b", "c"}}, // a quote inside an item is plain
    };
    for (const Case &c : cases)
        EXPECT_EQ(SplitNextPageAlternatives(QString::fromUtf8(c.pattern)), List(c.items)) << c.pattern;
}

TEST(AlternativesTest, ToggleList)
{
    static const Case cases[] = {
        {"Show number|Call", {"Show", "number", "Call"}},
        {"\"Show number\"|Call", {"Show number", "Call"}},
        {"a | b", {"a", "b"}},
        {"a  b", {"a", "b"}}, // only bars make empty items
        {"Call|", {"Call", ""}},
        {"Call | ", {"Call", ""}},
        {"|Call", {"", "Call"}},
        {" | Call", {"", "Call"}},
        {"a||b", {"a", "", "b"}},
        {"a | | b", {"a", "", "b"}},
        {"a\tb\r\nc\x01"
         "d",
         {"a", "b", "c", "d"}}, // codes 1 to 32 separate
        {"  Tel  ", {"Tel"}},
        {"", {}},
        {"   ", {}},
        {"\"a|b c\" d", {"a|b c", "d"}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"\"\"|x", {"", "x"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SplitToggleList(QString::fromUtf8(c.pattern)), List(c.items)) << c.pattern;
}

TEST(AlternativesTest, AtMost256Items)
{
    QStringList many;
    for (int i = 0; i < 300; ++i)
        many.append(QString::number(i));
    const QStringList first256 = many.mid(0, 256);

    EXPECT_EQ(SplitNextPageAlternatives(many.join(u'|')), first256);
    EXPECT_EQ(SplitToggleList(many.join(u' ')), first256);
    // The 257th item would be the empty one a trailing bar opens.
    EXPECT_EQ(SplitToggleList(first256.join(u'|') + u'|'), first256);
}

// An item written into either list is split out of it whole, also beside
// others.
TEST(AlternativesTest, WrittenItemsSplitBackWhole)
{
    for (const char *item :
         {"Next", "Next | \u00BB", "\"More\"", "say \"hi\"", "Show number", "tel\t2", "a\"|\"b", ""}) {
        const QString text = QString::fromUtf8(item);
        SCOPED_TRACE(item);
        const QStringList withAnother{text, QStringLiteral("x")};
        EXPECT_EQ(SplitNextPageAlternatives(NextPageAlternativeItem(text) + QStringLiteral("|x")), withAnother);
        if (!text.isEmpty()) {
            EXPECT_EQ(SplitToggleList(ToggleListItem(text) + QStringLiteral(" x")), withAnother);
        }
    }
}

} // namespace
} // namespace harvexa
