#pragma once
// Result pages of a scripted directory, as FakeHtmlEngine plays them, and the
// template that captures them: a name heading per record ("H3name: Acme"),
// perhaps a city paragraph after it ("Pcity: Springfield"), and an anchor
// "Next" to the page after it.
//
//   engine.addPage(ResultPage(one, {u"Alpha"_s, u"Beta"_s}, two));
//   CaptureRun run(engine, std::make_shared<const TemplateState>(NameTemplate()), rows, options);

#include "support/fakehtmlengine.h"

#include "template/templatestate.h"

#include <QStringList>
#include <QUrl>

#include <vector>

namespace harvexa::test {

// A page at `url` with a heading per name, each followed by its city from
// `cities` when it has one, and a "Next" anchor to `next` when it is given;
// `links` are the page's links.
FakePage ResultPage(const QUrl &url, const QStringList &names, const QUrl &next = QUrl(),
                    std::vector<FakeElement> links = {}, const QStringList &cities = {});

// One field, the name heading, and with `withCity` a second, the city; the
// next page is the anchor "Next".
TemplateState NameTemplate(bool withCity = false);

} // namespace harvexa::test
