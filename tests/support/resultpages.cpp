/*
 * Builds the fake result pages that tests give FakeHtmlEngine, and the template that captures
 * them. ResultPage writes each record twice: once as a "tag+class: value" line of page text and
 * once as an element. NameTemplate's labels are those same line prefixes, and its next-page rule
 * names the "Next" anchor that ResultPage adds.
 */
#include "support/resultpages.h"

using namespace Qt::StringLiterals;

namespace harvexa::test {

FakePage ResultPage(const QUrl &url, const QStringList &names, const QUrl &next, std::vector<FakeElement> links,
                    const QStringList &cities)
{
    FakePage page;
    page.url = url;
    ElementInfo heading;
    heading.tagName = u"H3"_s;
    heading.className = u"name"_s;
    ElementInfo city;
    city.tagName = u"P"_s;
    city.className = u"city"_s;
    for (qsizetype i = 0; i < names.size(); ++i) {
        page.pageText += u"H3name: "_s + names[i] + u"\r\n"_s;
        heading.innerText = names[i];
        page.elements.push_back({.info = heading});
        // cities.value(i) gives an empty string past the list's end, so a shorter or blank entry
        // just leaves out that city. For example, names {A, B} with cities {X} give "H3name: A",
        // "Pcity: X", "H3name: B".
        if (const QString place = cities.value(i); !place.isEmpty()) {
            page.pageText += u"Pcity: "_s + place + u"\r\n"_s;
            city.innerText = place;
            page.elements.push_back({.info = city});
        }
    }
    if (!next.isEmpty()) {
        page.pageText += u"A: Next\r\n"_s;
        page.elements.push_back({.info = Anchor(u"Next"_s, next)});
    }
    page.links = std::move(links);
    return page;
}

TemplateState NameTemplate(bool withCity)
{
    FieldSpec name;
    name.Label = u"H3name"_s;
    TemplateState state;
    // FieldCount is kept equal to the number of Fields, so it is 1 here and 2 with the city.
    state.FieldCount = 1;
    state.Fields = {name};
    if (withCity) {
        FieldSpec city;
        city.Label = u"Pcity"_s;
        state.FieldCount = 2;
        state.Fields.append(city);
    }
    state.NextPage.Pattern = u"Next"_s;
    state.NextPage.Type = u"nextpagebytext"_s;
    state.FileName = u"names.qxt"_s;
    return state;
}

} // namespace harvexa::test
