/*
 * Builds repeatable benchmark inputs from record numbers: record() derives every piece of one
 * business from its number k. pageText() and rowValues() walk the same seeded shuffle of 0 to
 * records-1, so the page's records and the expected rows line up one for one. Each record becomes
 * nine CR LF lines: six carry the labels of benchTemplate(), and three match no field.
 * fieldPatterns() turns each template label into the pattern that captures the rest of its line.
 */
#include "bench/benchdata.h"

#include "base/record.h"
#include "base/textclean.h"
#include "template/formulas.h"

#include <algorithm>
#include <iterator>
#include <numeric>
#include <random>

namespace harvexa::bench {

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView Adjectives[] = {u"blue", u"red", u"golden", u"old", u"little", u"royal", u"green", u"happy"};
constexpr QStringView Nouns[]
    = {u"cafe", u"bakery", u"garage", u"florist", u"tailor", u"bistro", u"pharmacy", u"studio"};
constexpr QStringView Streets[] = {u"Main", u"Mill", u"Church", u"Station", u"Park"};
constexpr QStringView Cities[] = {u"Springfield", u"Riverton", u"Lakeside", u"Fairview"};

// The pieces of record number k; the page line and the row value are built from them.
struct Record
{
    QString name; // as on the page, lower case
    QString address;
    QString phone; // the phone characters only
    QString city;
    QString region;
    QString mailbox;
    QString host;
};

Record record(int k)
{
    // The adjective changes with every record and the noun every eight, so k = 10 gives adjective
    // 10 % 8 = 2, "golden", and noun 10 / 8 % 8 = 1, "bakery". Appending k keeps "golden bakery
    // 10" distinct.
    const auto noun = Nouns[std::size_t(k / int(std::size(Adjectives))) % std::size(Nouns)];
    Record r;
    r.name = Adjectives[std::size_t(k) % std::size(Adjectives)].toString() + u' ' + noun.toString() + u' '
             + QString::number(k);
    // For k = 10, the number is 10 % 997 + 1 = 11 and the street is 10 % 5 = 0, giving "11 Main
    // Street".
    r.address
        = QString::number(k % 997 + 1) + u' ' + Streets[std::size_t(k) % std::size(Streets)].toString() + u" Street"_s;
    r.phone = u"(555) "_s + QString::number(100 + k % 900) + u'-' + QString::number(1000 + k % 9000);
    r.city = Cities[std::size_t(k) % std::size(Cities)].toString();
    r.region = u"IL "_s + QString::number(60000 + k % 3000);
    r.mailbox = noun.toString() + QString::number(k);
    r.host = u"www."_s + noun.toString() + QString::number(k) + u".example.com/"_s;
    return r;
}

std::vector<int> shuffledNumbers(int count)
{
    // A negative count gives an empty list rather than a huge size.
    std::vector<int> numbers(std::size_t(std::max(count, 0)));
    std::iota(numbers.begin(), numbers.end(), 0);
    // A fixed seed repeats the same order on every run.
    std::mt19937 random(20240611);
    std::shuffle(numbers.begin(), numbers.end(), random);
    return numbers;
}

FieldSpec field(const QString &label, const QString &formula = MissingFieldText)
{
    FieldSpec result;
    result.Label = label;
    result.Formula = formula;
    return result;
}

} // namespace

TemplateState benchTemplate()
{
    TemplateState state;
    FieldSpec name = field(u"TDname"_s);
    name.Capitalized = true;
    FieldSpec phone = field(u"TDphone"_s);
    phone.Phones = true;
    FieldSpec email = field(u"TDemail"_s);
    email.Emails = true;
    FieldSpec web = field(u"TDweb"_s);
    web.HTTPs = true;
    // The fields keep the order of the lines pageText writes, and FieldCount must stay equal to
    // the list's size.
    state.Fields = {name, field(u"TDaddress"_s), phone, field(u"TDcity"_s, u"{*}, {*}"_s), email, web};
    state.FieldCount = int(state.Fields.size());
    state.FileName = u"bench.qxt"_s;
    return state;
}

QStringList fieldPatterns(const TemplateState &state)
{
    QStringList patterns;
    for (const FieldSpec &f : state.Fields)
        patterns.append(WildcardToPattern(f.Label) + u": (.+)"_s);
    return patterns;
}

QString pageText(int records)
{
    QString text;
    // About 330 characters per record, so appending rarely reallocates.
    text.reserve(16 + qsizetype(records) * 330);
    text += u"Key?\r\n"_s;
    for (const int k : shuffledNumbers(records)) {
        const Record r = record(k);
        const QString id = QString::number(k);
        text += u"TDname: "_s + r.name + u"\r\n"_s;
        text += u"TDaddress: "_s + r.address + u"\r\n"_s;
        text += u"TDphone: Tel: "_s + r.phone + u"\r\n"_s;
        text += u"TDcity: "_s + r.city + u", "_s + r.region + u"\r\n"_s;
        text += u"TDemail: Mail: "_s + r.mailbox + u"@example.com\r\n"_s;
        text += u"TDweb: Visit http://"_s + r.host + u"\r\n"_s;
        // No template field has the labels of these three lines, so they stay unmatched text
        // inside each record.
        text += u"SPANrating: "_s + QString::number(k % 5 + 1) + u" of 5 stars\r\n"_s;
        text += u"AmoreOH: <a href=\"/listing/"_s + id + u"\" class=\"more\">More</a>\r\n"_s;
        text += u"AmoreIT: More\r\n"_s;
    }
    return text;
}

std::vector<RowValues> rowValues(int records)
{
    std::vector<RowValues> rows;
    rows.reserve(std::size_t(std::max(records, 0)));
    for (const int k : shuffledNumbers(records)) {
        const Record r = record(k);
        RowValues row;
        row.rowText = CapitalizeWords(r.name);
        // GroupSeparator joins city and region where the page has ", ", one part for each group of
        // the "{*}, {*}" formula.
        row.subTexts = {r.address, u' ' + r.phone, r.city + GroupSeparator + r.region, r.mailbox + u"@example.com"_s,
                        u"http://"_s + r.host};
        row.all = QStringList{row.rowText} + row.subTexts;
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace harvexa::bench
