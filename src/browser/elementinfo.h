#pragma once
// One element of a page as the engine reads it (browser/htmlengine.h): plain
// data, so that code which only looks at a page's elements, such as the
// template proposer, needs no engine.

#include <QString>

namespace harvexa {

// One element as it was when the snapshot was taken. Missing attributes and
// texts read as empty strings.
struct ElementInfo
{
    int index = -1;       // position in the collection the snapshot came from
    QString tagName;      // as the engine reports it: upper case for HTML elements
    QString id;           // the id attribute
    QString className;    // the class attribute
    QString title;        // the title attribute
    QString innerText;    // the rendered text
    QString outerHTML;    // the element's markup as the engine writes it out
    QString href;         // absolute address of a link; empty for other elements
    bool isLink = false;  // the element belongs to the document's link collection
};

} // namespace harvexa
