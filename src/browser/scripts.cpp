/*
 * Builds, as text, the JavaScript programs that the browser code runs in a page. library() holds
 * one parenthesized function expression that takes an operation name and an argument. call()
 * appends a call to that function, so each script runs it at once, and the script's value is the
 * {ok: ...} or {error: ...} object it returns. Each public function fixes one operation name and
 * writes its argument as JavaScript source. Inside the function the name is looked up in the
 * operations table. The elements operation stores a snapshot of the element collection on
 * globalThis, and a later elementClick in the same document reuses it, so the indexes stay the
 * ones elements returned.
 */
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
    // The source is built once, on the first call, and kept for the rest of the program's run.
    // Each run first captures the DOM getters and methods it needs from the prototypes. It then
    // calls them through the captured Reflect.apply rather than through property lookups on the
    // nodes it visits. Errors thrown anywhere are caught at the end and turned into {error:
    // message}. This includes fail() and an operation name the table lacks, since calling
    // undefined raises a TypeError. A missing document gives 'No page is loaded.'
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
    createRange: method(Document.prototype, 'createRange'),
    documentByTag: method(Document.prototype, 'getElementsByTagName'),
    elementByTag: method(Element.prototype, 'getElementsByTagName'),
    length: getter(HTMLCollection.prototype, 'length'),
    item: method(HTMLCollection.prototype, 'item'),
    firstChild: getter(Node.prototype, 'firstChild'),
    nextSibling: getter(Node.prototype, 'nextSibling'),
    nodeType: getter(Node.prototype, 'nodeType'),
    parentNode: getter(Node.prototype, 'parentNode'),
    data: getter(CharacterData.prototype, 'data'),
    dataLength: getter(CharacterData.prototype, 'length'),
    textContent: getter(Node.prototype, 'textContent'),
    tagName: getter(Element.prototype, 'tagName'),
    getAttribute: method(Element.prototype, 'getAttribute'),
    hasAttribute: method(Element.prototype, 'hasAttribute'),
    outerHTML: getter(Element.prototype, 'outerHTML'),
    innerText: getter(HTMLElement.prototype, 'innerText'),
    offsetParent: getter(HTMLElement.prototype, 'offsetParent'),
    anchorHref: getter(HTMLAnchorElement.prototype, 'href'),
    areaHref: getter(HTMLAreaElement.prototype, 'href'),
    click: method(HTMLElement.prototype, 'click'),
    dispatchEvent: method(EventTarget.prototype, 'dispatchEvent'),
    computedStyle: method(window, 'getComputedStyle'),
    styleValue: method(CSSStyleDeclaration.prototype, 'getPropertyValue'),
    selectNodeContents: method(Range.prototype, 'selectNodeContents'),
    clientRects: method(Range.prototype, 'getClientRects'),
    elementRects: method(Element.prototype, 'getClientRects'),
    rectCount: getter(DOMRectList.prototype, 'length'),
};
const HTMLElementType = HTMLElement;
const AnchorType = HTMLAnchorElement;
const AreaType = HTMLAreaElement;
const BreakType = HTMLBRElement;
const SelectType = HTMLSelectElement;
const OptionType = HTMLOptionElement;
const OptGroupType = HTMLOptGroupElement;
const Float64ArrayType = Float64Array;
const Int8ArrayType = Int8Array;
const Int32ArrayType = Int32Array;
const ArrayType = Array;
const regexTest = method(RegExp.prototype, 'test');
const includes = Array.prototype.includes;
const MouseEventType = MouseEvent;
const push = Array.prototype.push;
const join = Array.prototype.join;
const replace = String.prototype.replace;
const slice = String.prototype.slice;
const toUpper = String.prototype.toUpperCase;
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

// The page text needs each element's innerText, but only while it is short.
// Asking the engine element by element costs the page's size times its depth,
// since each answer walks all descendants: minutes on a deeply nested page
// (the parser nests up to 512 levels, scripts deeper). So the texts are worked
// out from the bottom up, and the engine is asked only where an element has
// few descendants or no rule below is sure to give the engine's own answer.
// The rules follow how Chromium builds innerText: the children's texts in
// order, line-break requests at block edges dropped at either end, tabs after
// table cells and line feeds after rows and <br>; an element without a box
// gives its textContent, a child without a box adds nothing to its parent.
const maxText = 254;
const maxMarkup = 2048;
const smallSubtree = 32;      // elements up to which the engine is asked at once
const childrenScanned = 32;   // child nodes examined for the one-child rule
const elementNode = 1, textNode = 3, cdataNode = 4;
const unknown = 0, boxed = 1, boxless = 2, unsure = 3;
const collapsible = /^[ \t\n\f\r]+$/;
// White space between block boxes in a block gets no box of its own, so it
// adds nothing; elsewhere it may add a blank.
const blockContainers = ['block', 'list-item', 'flow-root', 'inline-block', 'table-cell', 'table-caption'];
const blockBoxes = ['block', 'list-item', 'flow-root', 'table', 'flex', 'grid'];
const inFlowPositions = ['static', 'relative', 'sticky'];

const renderedTexts = (body) => {
    // Body's descendant elements in document order, each with the position of
    // its parent (-1: body) and its number of elements, itself included: the
    // element children of element i start at i + 1 and follow one another at
    // those distances.
    const all = apply(dom.elementByTag, body, ['*']);
    const n = apply(dom.length, all, []);
    const elements = new ArrayType(n);
    const parents = new Int32ArrayType(n);
    const size = new Int32ArrayType(n);
    const open = new Int32ArrayType(n);   // the ancestors of the element at hand
    for (let i = 0, depth = 0; i < n; i++) {
        const el = apply(dom.item, all, [i]);
        const up = apply(dom.parentNode, el, []);
        while (depth !== 0 && elements[open[depth - 1]] !== up)
            depth--;
        elements[i] = el;
        parents[i] = depth === 0 ? -1 : open[depth - 1];
        open[depth++] = i;
    }
    for (let i = n - 1; i >= 0; i--) {
        size[i] += 1;
        if (parents[i] !== -1)
            size[parents[i]] += size[i];
    }

    const inner = new ArrayType(n);                 // innerText, unless only its length is known
    const innerLength = new Float64ArrayType(n);    // its length, or a lower bound above maxText
    const done = new Int8ArrayType(n);              // inner and innerLength are settled
    const box = new Int8ArrayType(n);               // boxed, boxless (and no display: contents), unsure
    const foreign = new Int8ArrayType(n);           // SVG, MathML: no innerText of their own
    const chars = new Float64ArrayType(n);          // textContent's length, -1 until known
    const plain = new ArrayType(n);                 // textContent, when known and short
    for (let i = 0; i < n; i++) {
        foreign[i] = elements[i] instanceof HTMLElementType ? 0 : 1;
        chars[i] = -1;
    }

    // Element i's child nodes, with the position of each element among them
    // (-1 for other nodes), at most `limit` of them.
    const childNodes = (i, limit) => {
        const nodes = [], positions = [];
        let c = i + 1;
        for (let node = apply(dom.firstChild, elements[i], []); node && nodes.length < limit;
             node = apply(dom.nextSibling, node, [])) {
            const isElement = apply(dom.nodeType, node, []) === elementNode;
            apply(push, nodes, [node]);
            apply(push, positions, [isElement ? c : -1]);
            if (isElement)
                c += size[c];
        }
        return {nodes, positions, complete: nodes.length < limit || !apply(dom.nextSibling, nodes[limit - 1], [])};
    };
    const isText = (node) => {
        const type = apply(dom.nodeType, node, []);
        return type === textNode || type === cdataNode;
    };
    // An element without a box gives its textContent, which holds its
    // children's. Those with many elements have theirs already (they come
    // first and have no box either); the others are asked.
    const settleTextContent = (i) => {
        const {nodes, positions} = childNodes(i, Infinity);
        let count = 0;
        for (let k = 0; k < nodes.length; k++) {
            const c = positions[k];
            if (c === -1) {
                count += isText(nodes[k]) ? apply(dom.dataLength, nodes[k], []) : 0;
            } else {
                if (chars[c] < 0) {
                    plain[c] = apply(dom.textContent, elements[c], []);
                    chars[c] = plain[c].length;
                }
                count += chars[c];
            }
        }
        chars[i] = count;
        if (count <= maxText) {
            let s = '';
            for (let k = 0; k < nodes.length; k++)
                s += positions[k] !== -1 ? plain[positions[k]] : isText(nodes[k]) ? apply(dom.data, nodes[k], []) : '';
            plain[i] = s;
        }
        settle(i, plain[i], count);
    };

    const style = (el) => apply(dom.computedStyle, window, [el]);
    const styleValue = (declaration, property) => apply(dom.styleValue, declaration, [property]);
    const display = (el, property) => styleValue(style(el), property);
    const elementRects = (el) => apply(dom.rectCount, apply(dom.elementRects, el, []), []);
    const ask = (i) => {
        const s = apply(dom.innerText, elements[i], []) ?? '';
        inner[i] = s;
        innerLength[i] = s.length;
        done[i] = 1;
    };
    const settle = (i, value, len) => {
        inner[i] = value;
        innerLength[i] = len;
        done[i] = 1;
        return true;
    };
    // An element with an offset parent or a client rectangle has a box; one
    // below an element without a box has none, nor has one with display: none.
    // Reading an element's computed style makes Chromium keep a style for it,
    // and where the page is not rendered an element with display: contents
    // then gives nothing as innerText instead of its textContent. So a style
    // is read only once the element's text is known, and only below an element
    // with a box, which keeps its ancestors' styles as they are.
    const bodyBox = elementRects(body) > 0 ? boxed : display(body, 'display') === 'none' ? boxless : unsure;
    const findBox = (i) => {
        const up = parents[i] === -1 ? bodyBox : box[parents[i]];
        if (up === boxless)
            return boxless;
        const el = elements[i];
        if ((!foreign[i] && apply(dom.offsetParent, el, []) !== null) || elementRects(el) > 0)
            return boxed;
        if (up !== boxed || foreign[i])
            return unsure;
        if (!done[i])
            ask(i);
        // Under content-visibility: hidden the engine gives nothing where it
        // would give textContent otherwise.
        return display(el, 'display') === 'none' && inner[i] === apply(dom.textContent, el, []) ? boxless : unsure;
    };
    // From the topmost ancestor not looked at yet down: a page nested deeper
    // than the script's stack must not overflow it.
    const boxOf = (i) => {
        if (box[i] === unknown) {
            const chain = [];
            for (let j = i; j !== -1 && box[j] === unknown; j = parents[j])
                apply(push, chain, [j]);
            for (let k = chain.length - 1; k >= 0; k--)
                box[chain[k]] = findBox(chain[k]);
        }
        return box[i];
    };
    // Chromium gives these their options' text as innerText, shown or not,
    // while a parent's text takes them as they are rendered.
    const listBox = (el) => el instanceof SelectType || el instanceof OptionType || el instanceof OptGroupType;
    // A child that ends in a tab or a line feed of its own in its parent's text.
    const breaksLine = (el) => {
        if (el instanceof BreakType)
            return true;
        const shown = display(el, 'display');
        return shown === 'table-cell' || shown === 'table-row';
    };
    // Inside a boxed element: a boxed child's whole text is part of it.
    const longFromChildren = (i) => {
        let sum = 0, tried = 0;
        const few = [];
        for (let c = i + 1, end = i + size[i]; c < end; c += size[c]) {
            if (foreign[c] || innerLength[c] === 0 || listBox(elements[c]))
                continue;
            if (innerLength[c] > maxText) {
                if (boxOf(c) === boxed)
                    return settle(i, undefined, innerLength[c]);
                if (++tried === 4)
                    return false;
            } else if (few.length < 8) {
                apply(push, few, [c]);
                sum += innerLength[c];
            }
        }
        if (sum <= maxText)
            return false;
        sum = 0;
        for (let k = 0; k < few.length; k++)
            sum += boxOf(few[k]) === boxed ? innerLength[few[k]] : 0;
        return sum > maxText && settle(i, undefined, sum);
    };
    const spaceBetweenBlocksOnly = (el, children) => {
        const own = style(el);
        const space = styleValue(own, 'white-space');
        if (!apply(includes, blockContainers, [styleValue(own, 'display')]) || (space !== 'normal' && space !== 'nowrap'))
            return false;
        for (let k = 0; k < children.length; k++) {
            const child = style(elements[children[k]]);
            const shown = styleValue(child, 'display');
            if (shown !== 'none' && !(apply(includes, blockBoxes, [shown]) && styleValue(child, 'float') === 'none'
                                      && apply(includes, inFlowPositions, [styleValue(child, 'position')])))
                return false;
        }
        return true;
    };
    // Inside a boxed element whose children add nothing to its text but one
    // boxed child: the text is that child's, the line breaks around it dropped.
    const fromOnlyChild = (i) => {
        const {nodes, positions, complete} = childNodes(i, childrenScanned);
        if (!complete)
            return false;
        const children = [], spaces = [];
        let only = -1;
        for (let k = 0; k < nodes.length; k++) {
            const c = positions[k];
            if (c !== -1) {
                if (foreign[c] || listBox(elements[c]))
                    return false;
                apply(push, children, [c]);
                if (innerLength[c] === 0 ? !breaksLine(elements[c]) : boxOf(c) === boxless)
                    continue;
                if (only !== -1)
                    return false;
                only = c;
            } else if (isText(nodes[k]) && apply(dom.dataLength, nodes[k], []) !== 0) {
                if (!apply(regexTest, collapsible, [apply(dom.data, nodes[k], [])]))
                    return false;
                apply(push, spaces, [nodes[k]]);
            }
        }
        if (spaces.length !== 0) {
            if (!spaceBetweenBlocksOnly(elements[i], children))
                return false;
            // And, to be sure, it left no trace in the layout.
            for (let k = 0; k < spaces.length; k++) {
                const range = apply(dom.createRange, document, []);
                apply(dom.selectNodeContents, range, [spaces[k]]);
                if (apply(dom.rectCount, apply(dom.clientRects, range, []), []) !== 0)
                    return false;
            }
        }
        if (only === -1)
            return settle(i, '', 0);
        if (breaksLine(elements[only]) || boxOf(only) !== boxed)
            return false;
        return settle(i, inner[only], innerLength[only]);
    };

    // Children come after their parent in document order, so going backwards
    // settles every child first.
    for (let i = n - 1; i >= 0; i--) {
        if (done[i]) {
            // Asked while a descendant's box was looked for.
        } else if (foreign[i]) {
            settle(i, '', 0);
        } else if (size[i] <= smallSubtree || listBox(elements[i])) {
            ask(i);
        } else {
            const state = boxOf(i);
            if (done[i]) {
                // Asked while its box was looked for.
            } else if (state === boxless) {
                settleTextContent(i);
            } else if (state !== boxed || !(longFromChildren(i) || fromOnlyChild(i))) {
                ask(i);
            }
        }
    }
    // Markup holds all descendant text and at least four characters per element.
    const markupAtLeast = (i) => 4 * size[i] > maxMarkup ? 4 * size[i]
        : 4 * size[i] + apply(dom.textContent, elements[i], []).length;
    return {elements, inner, innerLength, markupAtLeast};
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

// An element too long for a line whose own text nodes say something: that
// text is in no line of the page text, since every ancestor is longer still.
// Scripts and styles hold code, not text for a reader.
const codeTags = ['SCRIPT', 'STYLE', 'NOSCRIPT', 'TEMPLATE'];
const sayable = /[\p{L}\p{N}]/u;
const spaces = /\s+/g;
const excerptMax = 80;
const ownTextExcerpt = (el) => {
    let own = '';
    for (let node = apply(dom.firstChild, el, []); node && own.length <= excerptMax + 2;
         node = apply(dom.nextSibling, node, [])) {
        const type = apply(dom.nodeType, node, []);
        if (type === textNode || type === cdataNode)
            own = apply(replace, own + apply(dom.data, node, []), [spaces, ' ']);
    }
    own = apply(replace, own, [/^ | $/g, '']);
    if (!apply(regexTest, sayable, [own]))
        return null;
    return own.length > excerptMax ? apply(slice, own, [0, excerptMax - 1]) + '\u2026' : own;
};

// The page text and, when `report` is set, the elements whose texts it
// leaves out for their length, each with where its line would have stood.
// One function for both: the text must not depend on the question.
const readPage = (report) => {
    const body = apply(dom.body, document, []) ?? fail('The page has no body to read.');
    const texts = renderedTexts(body);
    const lines = [];
    let size = 0;   // of the text so far, each line with its CR LF
    const add = (line) => {
        apply(push, lines, [line]);
        size += line.length + 2;
    };
    add('Key?');
    const leftOut = [];
    const note = (el, tag, label) => {
        if (!report || apply(includes, codeTags, [apply(toUpper, tag, [])]))
            return;
        const excerpt = ownTextExcerpt(el);
        if (excerpt !== null)
            apply(push, leftOut, [[label, excerpt, size]]);
    };
    for (let i = 0; i < texts.elements.length; i++) {
        const el = texts.elements[i];
        const inner = texts.inner[i];
        const long = texts.innerLength[i] > maxText;
        if (!long && blank(inner))
            continue;
        const tag = apply(dom.tagName, el, []);
        const label = tag + attribute(el, 'id') + attribute(el, 'class');
        if (tag === 'A' || tag === 'a') {
            const outer = texts.markupAtLeast(i) > maxMarkup ? '' : apply(dom.outerHTML, el, []) ?? '';
            const markup = !blank(outer) && outer.length <= maxMarkup;
            if (markup)
                add(label + 'OH: ' + flatten(outer));
            if (long)
                note(el, tag, label);
            else if (markup)
                add(label + 'IT: ' + flatten(inner));
        } else if (!long) {
            add(label + ': ' + flatten(inner));
        } else {
            note(el, tag, label);
        }
    }
    apply(push, lines, ['']);
    const text = apply(join, lines, ['\r\n']);
    return report ? {text: text, leftOut: leftOut} : text;
};

const operations = {
    pageText() {
        return readPage(false);
    },
    pageRead() {
        return readPage(true);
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
    // In the library, renderedTexts numbers body's descendant elements in document order, finds
    // each one's parent with a stack of open ancestors, and counts subtree sizes backwards.
    // Example: body holds div(0), which holds p(1) with span(2), then ul(3). The parents are -1,
    // 0, 1, 0. The sizes come out as span 1, p 2, ul 1, div 4. The children of div are found at 1
    // and at 1 + size[1] = 3. The returned reference is to the function-local static.
    return source;
}

// Makes the complete script: the library text followed by an invocation. `op` goes between single
// quotes unescaped, so it must hold no quote, backslash or line break, which is true of the fixed
// names below. `argument` is pasted in as JavaScript source, so it must already be a valid
// expression, such as a number or a JSON text.
QString call(QLatin1String op, const QString &argument)
{
    // Example: op linkText with argument 3 yields the library followed by ('linkText', 3);. The
    // parenthesized function is called right away, and the script's value is the envelope it
    // returns.
    return library() + u"('"_s + op + u"', "_s + argument + u");"_s;
}

// The default 0 serves the operations that take no argument: pageText, pageRead and links ignore
// it. Overload resolution stays unambiguous because the QString overload has no default for its
// second parameter.
QString call(QLatin1String op, int arg = 0)
{
    // QString::number writes decimal digits with a leading minus for negatives, which is a valid
    // JavaScript number literal. A negative index therefore reaches the page, where at() or the
    // snapshot's range check turns it into an error envelope naming the position.
    return call(op, QString::number(arg));
}

} // namespace

// The script's texts come from renderedTexts, which settles the elements from the last to the
// first so that each element's children are settled before it. SVG and MathML elements get an
// empty text. Elements with at most 32 elements in their subtree, and select, option and optgroup,
// are asked for innerText directly. Larger ones get a box state. Without a box they take their
// textContent, assembled from their children's and kept as a string only up to 254 characters.
// With a box, the two shortcuts on the next line are tried. Otherwise, including an unsure state,
// the engine is asked.
QString pageText()
{
    // These are the shortcuts for a boxed element. longFromChildren marks it too long, with no
    // string and only a lower bound for its length, when a boxed child's text passes 254
    // characters or when up to eight short boxed children add up to more. It gives up at the
    // fourth long child without a sure box. fromOnlyChild looks at no more than 32 child nodes. It
    // copies the text of the single boxed child that contributes, when the others add nothing and
    // any text between them is collapsible white space between block boxes with no client
    // rectangle. With no contributor, the text is empty.
    return call(QLatin1String("pageText"));
}
// An element is left out when its text is longer than 254 characters. It is listed only if its
// upper-cased tag is not SCRIPT, STYLE, NOSCRIPT or TEMPLATE and its own text nodes hold a letter
// or digit. The excerpt joins those text nodes and collapses each white-space run to one blank. It
// then drops one blank at each end and, when over 80 characters, keeps 79 plus an ellipsis.
// Reading stops once more than 82 characters are gathered. The offset counts every line written so
// far plus two for each CR LF: with only 'Key?' before it, the offset is 6.
QString pageRead()
{
    // In the loop behind both scripts, a short text that is empty, one blank or two blanks gives
    // no line, and a long text never gives a text line, though a long anchor can still give its OH
    // line. An anchor's outerHTML is read only when four characters per element, plus its
    // textContent when that stays within 2048, does not pass 2048. So an anchor whose subtree
    // holds over 512 elements is never serialized. The IT line follows only a written OH line.
    return call(QLatin1String("pageRead"));
}
// Each record's index is the element's position in the whole getElementsByTagName('*') collection,
// also when the tag filter skips elements, so it matches the snapshot elementClick uses. Each call
// replaces the snapshot, which is stored with the current document under a Symbol.for key on
// globalThis. Anchors pass the filter as 'A' or 'a'. Other names must equal tagName exactly, which
// in an HTML document is upper case for HTML elements, so ['DIV'] keeps divs and ['div'] does not.
QString elements(const QStringList &tagNames)
{
    // The names travel as a JSON array: a template may write any character in them.
    const QJsonArray names = QJsonArray::fromStringList(tagNames);
    // An empty list becomes [], which tagFilter treats like no list at all, so every element is
    // returned. A name holding a quote or backslash is escaped by the JSON writer rather than
    // ending the argument.
    return call(QLatin1String("elements"), QString::fromUtf8(QJsonDocument(names).toJson(QJsonDocument::Compact)));
}
// document.links holds the a and area elements that have an href, so its indexes differ from those
// of elements(); these are the indexes linkText and linkClick expect. No snapshot is taken: each
// of those calls reads the collection again, so a change to the page in between can shift the
// positions.
QString links()
{
    return call(QLatin1String("links"));
}
// Gives innerText for an HTML element and an empty string for others, such as an SVG a. An index
// outside document.links, negatives included, gives the error 'The page has no link at position
// N.'
QString linkText(int index)
{
    return call(QLatin1String("linkText"), index);
}
// The snapshot is used only while the page's document is the very object it was taken from. After
// a navigation, or before any elements() call, the index refers to the live element collection
// instead. Against the snapshot, an index past its end is an error even if the page has grown
// since. HTML elements get click(), and others get a dispatched bubbling, cancelable, composed
// MouseEvent click.
QString elementClick(int index)
{
    return call(QLatin1String("elementClick"), index);
}
// Positions are in the live document.links, read at the time of the click, and the same click
// rules as for elementClick apply.
QString linkClick(int index)
{
    return call(QLatin1String("linkClick"), index);
}

} // namespace harvexa::scripts
