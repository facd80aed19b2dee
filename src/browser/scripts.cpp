#include "browser/scripts.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace harvexa::scripts {

using namespace Qt::StringLiterals;

namespace {

// The library is sent with every call: the isolated world keeps no state of
// ours across navigations anyway, and a few kilobytes cost nothing next to the
// round trip. `op` and `arg` select the operation.
const QString &library()
{
    static const QString source = QStringLiteral(R"JS(
(function (op, arg) {
"use strict";
// Captured before anything else runs, so that nothing reachable from the page
// can stand in for them.
const apply = Reflect.apply;
const own = Object.getOwnPropertyDescriptor;
const getter = (proto, name) => own(proto, name).get;
const method = (proto, name) => own(proto, name).value;
const dom = {
    body: getter(Document.prototype, 'body'),
    links: getter(Document.prototype, 'links'),
    documentByTag: method(Document.prototype, 'getElementsByTagName'),
    elementByTag: method(Element.prototype, 'getElementsByTagName'),
    length: getter(HTMLCollection.prototype, 'length'),
    item: method(HTMLCollection.prototype, 'item'),
    tagName: getter(Element.prototype, 'tagName'),
    getAttribute: method(Element.prototype, 'getAttribute'),
    hasAttribute: method(Element.prototype, 'hasAttribute'),
    outerHTML: getter(Element.prototype, 'outerHTML'),
    innerText: getter(HTMLElement.prototype, 'innerText'),
    anchorHref: getter(HTMLAnchorElement.prototype, 'href'),
    areaHref: getter(HTMLAreaElement.prototype, 'href'),
    click: method(HTMLElement.prototype, 'click'),
    dispatchEvent: method(EventTarget.prototype, 'dispatchEvent'),
};
const HTMLElementType = HTMLElement;
const AnchorType = HTMLAnchorElement;
const AreaType = HTMLAreaElement;
const MouseEventType = MouseEvent;
const push = Array.prototype.push;
const join = Array.prototype.join;
const replace = String.prototype.replace;
const snapshotKey = Symbol.for('harvexa.elements');

const fail = (message) => { throw new Error(message); };
const attribute = (el, name) => apply(dom.getAttribute, el, [name]) ?? '';
// SVG and MathML elements have no innerText; it reads as empty.
const text = (el) => (el instanceof HTMLElementType) ? (apply(dom.innerText, el, []) ?? '') : '';
const isLink = (el) => (el instanceof AnchorType || el instanceof AreaType)
    && apply(dom.hasAttribute, el, ['href']);
const href = (el) => el instanceof AnchorType ? apply(dom.anchorHref, el, [])
    : el instanceof AreaType ? apply(dom.areaHref, el, []) : '';
const blank = (s) => s === '' || s === ' ' || s === '  ';
const flatten = (s) => apply(replace, s, [/[\r\n]/g, '\u00B7']);

const collectionItems = (collection) => {
    const n = apply(dom.length, collection, []);
    const items = [];
    for (let i = 0; i < n; i++)
        apply(push, items, [apply(dom.item, collection, [i])]);
    return items;
};
const allElements = () => apply(dom.documentByTag, document, ['*']);
const allLinks = () => apply(dom.links, document, []);
const record = (el, index) => [index, apply(dom.tagName, el, []), attribute(el, 'id'),
    attribute(el, 'class'), attribute(el, 'title'), text(el), apply(dom.outerHTML, el, []) ?? '',
    href(el), isLink(el)];
const records = (items, wanted) => {
    const out = [];
    for (let i = 0; i < items.length; i++) {
        if (wanted && !wanted(items[i]))
            continue;
        apply(push, out, [record(items[i], i)]);
    }
    return out;
};
// Anchors in any letter case, and the elements whose tag name is one of `tags` exactly.
const tagFilter = (tags) => {
    if (!tags || tags.length === 0)
        return null;
    return (el) => {
        const tag = apply(dom.tagName, el, []);
        return tag === 'A' || tag === 'a' || tags.includes(tag);
    };
};

const click = (el) => {
    if (el instanceof HTMLElementType) {
        apply(dom.click, el, []);
    } else {
        // SVG and MathML elements have no click(); a dispatched click still
        // reaches the page's handlers.
        apply(dom.dispatchEvent, el, [new MouseEventType('click',
            {bubbles: true, cancelable: true, composed: true, view: window})]);
    }
    return true;
};
const at = (collection, index, what) => {
    const el = (index >= 0) ? apply(dom.item, collection, [index]) : null;
    return el ?? fail('The page has no ' + what + ' at position ' + index + '.');
};

const operations = {
    pageText() {
        const body = apply(dom.body, document, []) ?? fail('The page has no body to read.');
        const all = apply(dom.elementByTag, body, ['*']);
        const n = apply(dom.length, all, []);
        const lines = ['Key?'];
        for (let i = 0; i < n; i++) {
            const el = apply(dom.item, all, [i]);
            const tag = apply(dom.tagName, el, []);
            const inner = text(el);
            if (blank(inner))
                continue;
            const label = tag + attribute(el, 'id') + attribute(el, 'class');
            if (tag === 'A' || tag === 'a') {
                const outer = apply(dom.outerHTML, el, []) ?? '';
                if (blank(outer) || outer.length > 2048)
                    continue;
                apply(push, lines, [label + 'OH: ' + flatten(outer)]);
                if (inner.length <= 254)
                    apply(push, lines, [label + 'IT: ' + flatten(inner)]);
            } else if (inner.length <= 254) {
                apply(push, lines, [label + ': ' + flatten(inner)]);
            }
        }
        apply(push, lines, ['']);
        return apply(join, lines, ['\r\n']);
    },
    elements(tags) {
        const items = collectionItems(allElements());
        globalThis[snapshotKey] = {document: document, items: items};
        return records(items, tagFilter(tags));
    },
    links() {
        return records(collectionItems(allLinks()));
    },
    linkText(index) {
        return text(at(allLinks(), index, 'link'));
    },
    elementClick(index) {
        const snapshot = globalThis[snapshotKey];
        if (snapshot && snapshot.document === document) {
            if (index < 0 || index >= snapshot.items.length)
                fail('The page has no element at position ' + index + '.');
            return click(snapshot.items[index]);
        }
        return click(at(allElements(), index, 'element'));
    },
    linkClick(index) {
        return click(at(allLinks(), index, 'link'));
    },
};

try {
    if (!document)
        fail('No page is loaded.');
    return {ok: operations[op](arg)};
} catch (e) {
    return {error: String((e && e.message) || e)};
}
})
)JS");
    return source;
}

QString call(QLatin1String op, const QString &argument)
{
    return library() + u"('"_s + op + u"', "_s + argument + u");"_s;
}

QString call(QLatin1String op, int arg = 0)
{
    return call(op, QString::number(arg));
}

} // namespace

QString pageText() { return call(QLatin1String("pageText")); }
QString elements(const QStringList &tagNames)
{
    // The names travel as a JSON array: a template may write any character in them.
    const QJsonArray names = QJsonArray::fromStringList(tagNames);
    return call(QLatin1String("elements"), QString::fromUtf8(QJsonDocument(names).toJson(QJsonDocument::Compact)));
}
QString links() { return call(QLatin1String("links")); }
QString linkText(int index) { return call(QLatin1String("linkText"), index); }
QString elementClick(int index) { return call(QLatin1String("elementClick"), index); }
QString linkClick(int index) { return call(QLatin1String("linkClick"), index); }

} // namespace harvexa::scripts
