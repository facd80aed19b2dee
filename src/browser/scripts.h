#pragma once
// Every piece of JavaScript the program runs in a page, in one place.
//
// Each function returns a complete script for QWebEnginePage::runJavaScript in
// the isolated world (QWebEngineScript::ApplicationWorld). The page's own
// scripts cannot reach that world, and the library additionally captures the
// DOM getters it uses when it starts, so redefined prototypes, innerText or
// querySelectorAll in the page do not change what is read.
//
// Every script evaluates to an envelope: {ok: value} on success, or
// {error: message} with a message for the user.

#include <QString>
#include <QStringList>

namespace harvexa::scripts {

// The page text of the top-level body, as one string.
QString pageText();
// {text: the same page text, leftOut: [[label, excerpt, offset], ...]}: the
// elements whose own text the page text leaves out for its length, each with
// the start of that text and the place in the page text where its line
// would have stood.
QString pageRead();
// [[index, tagName, id, class, title, innerText, outerHTML, href, isLink], ...]
// for document.getElementsByTagName('*'); the elements are remembered for elementClick().
// With tagNames, only anchors and elements whose tag name is one of them.
QString elements(const QStringList &tagNames = {});
// The same records for document.links.
QString links();
// The innerText of document.links[index].
QString linkText(int index);
// Clicks element `index` of the remembered snapshot of this document, or of
// the element collection when there is none. Evaluates to true.
QString elementClick(int index);
// Clicks document.links[index]. Evaluates to true.
QString linkClick(int index);

} // namespace harvexa::scripts
