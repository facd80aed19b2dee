#include "values/phonenumbers.h"

#include "qstringprinter.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace harvexa {
namespace {

struct Case
{
    const char *region;
    const char16_t *input;
    const char16_t *expected; // nullptr: the input comes back unchanged
};

const Case Cases[] = {
    // One number, written every way a US page might.
    {"US", u"(555) 123-4567", u"+15551234567"},
    {"US", u"+1 555 123 4567", u"+15551234567"},
    {"US", u"1-555-123-4567", u"+15551234567"},
    {"US", u"555.123.4567", u"+15551234567"},
    {"US", u"(555) 123-4567 x123", u"+15551234567;ext=123"},
    {"US", u"555-123-4567 ext. 123", u"+15551234567;ext=123"},
    {"US", u"+1 555 123 4567;ext=9", u"+15551234567;ext=9"},
    // A "+" or the region's international prefix overrides the region.
    {"US", u"+49 30 1234567", u"+49301234567"},
    {"US", u"011 44 20 7946 0958", u"+442079460958"},
    {"DE", u"030 1234567", u"+49301234567"},
    {"DE", u"(030) 123 456-78", u"+493012345678"},
    {"DE", u"0049 30 1234567", u"+49301234567"},
    {"DE", u"0151 23456789", u"+4915123456789"},
    {"de", u"030 1234567", u"+49301234567"},
    {"GB", u"020 7946 0958", u"+442079460958"},
    {"GB", u"07700 900123", u"+447700900123"},
    {"GB", u"+44 (0)20 7946 0958", u"+442079460958"},
    {"FR", u"01 23 45 67 89", u"+33123456789"},
    {"FR", u"06.12.34.56.78", u"+33612345678"},
    // Digits that page layout put in other scripts' forms still count.
    {"FR", u"０１ ２３ ４５ ６７ ８９", u"+33123456789"},
    // Not a complete number: kept exactly, blanks included.
    {"US", u"", nullptr},
    {"US", u"   ", nullptr},
    {"US", u"call us", nullptr},
    {"US", u"12", nullptr},
    {"US", u"n/a", nullptr},
    {"US", u"555-1234", nullptr}, // no area code
    {"US", u"12345678901234567890", nullptr},
    {"DE", u"+49", nullptr},
    {"GB", u" 020 7946 0958", u"+442079460958"},
    // An extension, however the page marks it.
    {"US", u"(555) 123-4567 #123", u"+15551234567;ext=123"},
    {"US", u"555-123-4567#123", u"+15551234567;ext=123"},
    {"US", u"(201) 555-0123 ext. 7", u"+12015550123;ext=7"},
    {"DE", u"030 1234567 #12", u"+49301234567;ext=12"},
    {"DE", u"030 1234567 x12", u"+49301234567;ext=12"},
    // What the Phones flag keeps of German numbers with a slash.
    {"DE", u" 030/1234567-0", u"+493012345670"},
    {"DE", u" 030 / 123 45 67", u"+49301234567"},
    // Digits that are no number of the region: kept, not given its country code.
    {"US", u"030 1234567", nullptr},
    {"US", u"+1 030 123 4567", nullptr},
    {"US", u"123 456 7890", nullptr},
    {"US", u"030 1234567 x12", nullptr},
    // Letters that spell a number are not its digits.
    {"US", u"1-800-FLOWERS", nullptr},
    {"US", u"Tel. 1-800-FLOWERS", nullptr},
    {"US", u"1-800-FLOWERS x12", nullptr},
    {"US", u"1-800-356-9377", u"+18003569377"},
};

QString Expected(const Case &c)
{
    return QString::fromUtf16(c.expected ? c.expected : c.input);
}

TEST(PhoneNormalizer, NormalizesOrKeeps)
{
    for (const Case &c : Cases) {
        const PhoneNormalizer phones(QString::fromLatin1(c.region));
        EXPECT_EQ(phones.normalize(QString::fromUtf16(c.input)), Expected(c))
            << c.region << " " << QString::fromUtf16(c.input).toStdString();
    }
}

TEST(PhoneNormalizer, Regions)
{
    static const struct
    {
        const char *region;
        bool known;
    } Regions[] = {
        {"US", true},  {"DE", true}, {"gb", true},   {"Fr", true}, {"UK", false}, // the country is GB in ISO 3166
        {"XX", false}, {"", false},  {"USA", false}, {"U", false}, {"001", false}, {"1", false},
    };
    for (const auto &r : Regions) {
        const QString region = QString::fromLatin1(r.region);
        EXPECT_EQ(PhoneNormalizer::isKnownRegion(region), r.known) << r.region;
        if (r.known) {
            EXPECT_EQ(PhoneNormalizer(region).region(), region.toUpper()) << r.region;
        } else {
            EXPECT_THROW(PhoneNormalizer{region}, UnknownRegionError) << r.region;
        }
    }
}

TEST(PhoneNormalizer, ErrorNamesTheRegion)
{
    try {
        PhoneNormalizer phones(QStringLiteral("UK"));
        FAIL() << "UK was accepted";
    } catch (const UnknownRegionError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("\"UK\""))) << e.what();
    }
}

// Capture may clean the records of a page on several threads with one normalizer.
TEST(PhoneNormalizer, SharedAcrossThreads)
{
    const PhoneNormalizer phones(QStringLiteral("US"));
    std::vector<QString> inputs;
    std::vector<QString> expected;
    for (const Case &c : Cases) {
        if (QString::fromLatin1(c.region) == QStringLiteral("US")) {
            inputs.push_back(QString::fromUtf16(c.input));
            expected.push_back(Expected(c));
        }
    }
    std::vector<std::vector<QString>> results(4);
    std::vector<std::thread> threads;
    for (auto &result : results) {
        threads.emplace_back([&phones, &inputs, &result] {
            for (int round = 0; round < 50; ++round) {
                for (const QString &input : inputs)
                    result.push_back(phones.normalize(input));
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    for (const auto &result : results) {
        for (size_t i = 0; i < result.size(); ++i)
            ASSERT_EQ(result[i], expected[i % expected.size()]) << inputs[i % inputs.size()].toStdString();
    }
}

} // namespace
} // namespace harvexa
